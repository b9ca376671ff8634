#include "runner/serverlauncher.h"

#include "shared/installationprefix.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(launcherTrace, "pravik.runner.serverlauncher", QtWarningMsg)

// The address line and the token's line.
constexpr int ListenFileLimit = 256;
// The server is ready some 20 ms after its start: a coarse poll would make every run with
// --local wait up to a whole interval longer (a pread is all each tick costs).
constexpr int PollIntervalMs = 2;

} // namespace

LocalServerProcess::LocalServerProcess(QObject *parent)
    : QProcess(parent)
    , m_parent(::getpid())
{
}

void LocalServerProcess::setupChildProcess()
{
    // Between fork and exec: only async-signal-safe calls. The parent may have died before the
    // death signal was armed; then there is no run left to serve.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != m_parent)
        ::_exit(127);
}

ServerLauncher::ServerLauncher(QObject *parent)
    : QObject(parent)
    , m_program(installationPrefix() + QStringLiteral("/lib") + QDir::separator() + QStringLiteral("_pravikserver"))
{
}

QString ServerLauncher::runDirectory() const
{
    return m_listenFile.isOpen() ? m_runDirectory->path() : QString();
}

ServerLauncher::~ServerLauncher()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    qCDebug(launcherTrace) << "Sending TERM signal to server process";
    m_process.terminate();
    if (m_process.waitForFinished(m_stopTimeoutMs)) {
        qCDebug(launcherTrace) << "Server process should exited";
    } else {
        qCDebug(launcherTrace) << "terminating server takes too long, sending KILL signal to server process";
        m_process.kill();
        m_process.waitForFinished(m_stopTimeoutMs);
    }
}

void ServerLauncher::setTimeouts(int startMs, int listenFileMs, int stopMs)
{
    m_startTimeoutMs = startMs;
    m_listenFileTimeoutMs = listenFileMs;
    m_stopTimeoutMs = stopMs;
}

ServerLauncher::StartResult ServerLauncher::start()
{
    StartResult result;
    m_runDirectory = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("pravik-run-XXXXXX")));
    if (!m_runDirectory->isValid()) {
        result.error = QStringLiteral("Could not create temporary file: %1").arg(m_runDirectory->errorString());
        return result;
    }
    m_listenFile.setFileName(m_runDirectory->filePath(QStringLiteral("listen")));
    // The server writes its token into it, and refuses a file that others may read.
    if (!m_listenFile.open(QIODevice::ReadWrite | QIODevice::NewOnly)
        || !m_listenFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        result.error = QStringLiteral("Could not create temporary file: %1").arg(m_listenFile.errorString());
        return result;
    }
    const QStringList arguments{QStringLiteral("--quiet"),      QStringLiteral("--local"),
                                QStringLiteral("--listenfile"), m_listenFile.fileName(),
                                QStringLiteral("--rundir"),     m_runDirectory->path()};
    qCDebug(launcherTrace).noquote() << "Starting " + m_program + " " + arguments.join(QLatin1Char(' '));

    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(m_startTimeoutMs)) {
        result.error = QStringLiteral("Could not start local server \"%1 %2\": %3")
                           .arg(m_program, arguments.join(QLatin1Char(' ')), m_process.errorString());
        return result;
    }

    QTimer poll;
    poll.setInterval(PollIntervalMs);
    connect(&poll, &QTimer::timeout, this, &ServerLauncher::tryReadListenFile);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &m_eventLoop, &QEventLoop::quit);
    const QMetaObject::Connection stateConnection =
        connect(&m_process, &QProcess::stateChanged, &m_eventLoop, &QEventLoop::quit);
    poll.start();
    limit.start(m_listenFileTimeoutMs);
    const int outcome = m_eventLoop.exec();
    disconnect(stateConnection);

    if (outcome == 1) {
        qCDebug(launcherTrace).noquote() << "got host " + m_host + " and port " + QString::number(m_port);
        result.host = m_host;
        result.port = quint16(m_port);
        result.token = m_token;
        return result;
    }
    m_process.kill();
    m_process.waitForFinished(m_stopTimeoutMs);
    result.error = QStringLiteral("Error while waiting for Pravik server");
    return result;
}

void ServerLauncher::tryReadListenFile()
{
    // Read from the start each time, past Qt's buffering: the server writes through a
    // descriptor of its own.
    char buffer[ListenFileLimit];
    const ssize_t size = ::pread(m_listenFile.handle(), buffer, sizeof buffer, 0);
    if (size <= 0)
        return;
    const QByteArray data(buffer, int(size));
    if (!data.endsWith('\n'))
        return;
    // The second line is the server's token, which no trace may show.
    const int lineEnd = data.indexOf('\n');
    const QByteArray addressLine = data.left(lineEnd + 1);
    m_token = data.mid(lineEnd + 1).trimmed();
    qCDebug(launcherTrace).noquote() << "listen file contents: " + QString::fromLocal8Bit(addressLine);
    const int colon = addressLine.lastIndexOf(':');
    if (colon < 0) {
        m_eventLoop.exit(0);
        return;
    }
    const QByteArray rawHost = addressLine.left(colon);
    const QByteArray rawPort = addressLine.mid(colon + 1);
    m_host = QString::fromLocal8Bit(rawHost);
    bool ok = false;
    const uint port = rawPort.trimmed().toUInt(&ok, 10);
    m_port = ok && port <= 65535 ? int(port) : 0;
    qCDebug(launcherTrace) << "rawHost" << rawHost << "rawPort" << rawPort;
    m_eventLoop.exit(1);
}

} // namespace Pravik
