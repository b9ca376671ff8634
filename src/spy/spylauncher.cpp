/*
 * Parses the spy's command line, starts a private server when no port is named, and builds the
 * runner's command line. parse fills an Options, prepare then reads or fills its host and port,
 * and runnerArguments turns the result into arguments, so the calls go in that order. When prepare
 * starts a server, it owns the QProcess and the temporary folder that holds the server's listen
 * file, and the destructor stops that server.
 */
#include "spy/spylauncher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace Pravik::Spy {

SpyLauncher::~SpyLauncher()
{
    // The server is stopped only when prepare started it. It gets TERM, then KILL after 5 seconds
    // if it has not ended, and the last wait lets the process be reaped.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
}

bool SpyLauncher::parse(const QStringList &arguments, Options *options, QString *error)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Takes the argument after the option as its value by advancing i, so the loop skips it.
        // An option that is the last argument fails with its name in the error.
        const auto value = [&](QString *target) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(argument);
                return false;
            }
            *target = arguments.at(++i);
            return true;
        };
        // Once the application's name is read, every later argument belongs to the application,
        // options included: "app --host x" gives aut ["app", "--host", "x"].
        if (!options->aut.isEmpty()) {
            options->aut.append(argument);
        } else if (argument == QLatin1String("--host")) {
            if (!value(&options->host))
                return false;
        } else if (argument == QLatin1String("--port")) {
            if (!value(&options->port))
                return false;
        } else if (argument == QLatin1String("--attach")) {
            if (!value(&options->attach))
                return false;
        } else if (argument.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option %1").arg(argument);
            return false;
        } else {
            options->aut.append(argument);
        }
    }
    // Exactly one of an application and --attach is accepted; neither and both fail alike.
    if (options->aut.isEmpty() == options->attach.isEmpty()) {
        *error = QStringLiteral("name an application to start, or one to attach to with --attach");
        return false;
    }
    return true;
}

bool SpyLauncher::prepare(Options *options, QString *error)
{
    // A named port means a running server, and host is used as given, even when empty.
    if (!options->port.isEmpty())
        return true;
    if (!m_directory.isValid()) {
        *error = QStringLiteral("no temporary folder for the server's listen file");
        return false;
    }
    const QString listenFile = m_directory.filePath(QStringLiteral("listen"));
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the port to the server, which reports its address through the listen file.
    m_server.start(QDir(options->binDirectory).filePath(QStringLiteral("pravikserver")),
                   {"--port", "0", "--listenfile", listenFile, "--quiet"});
    if (!m_server.waitForStarted()) {
        *error = QStringLiteral("the server could not be started: %1").arg(m_server.errorString());
        return false;
    }
    // The server writes the file once it listens; it starts in well under a second.
    const QDeadlineTimer deadline(30000);
    // QFileInfo gives size 0 both before the file exists and while it is empty.
    // waitForFinished(50) serves as a 50 ms pause that also notices the server ending.
    while (QFileInfo(listenFile).size() == 0) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning) {
            *error = QStringLiteral("the server did not start listening");
            return false;
        }
        m_server.waitForFinished(50);
    }
    QFile listen(listenFile);
    if (!listen.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the server's listen file cannot be read");
        return false;
    }
    const QString address = QString::fromLatin1(listen.readLine()).trimmed();
    options->host = address.section(QLatin1Char(':'), 0, -2);
    options->port = address.section(QLatin1Char(':'), -1);
    return true;
}

QStringList SpyLauncher::runnerArguments(const Options &options)
{
    QStringList arguments;
    if (!options.host.isEmpty())
        arguments << QStringLiteral("--host") << options.host;
    if (!options.port.isEmpty())
        arguments << QStringLiteral("--port") << options.port;
    arguments << QStringLiteral("--inspect");
    if (!options.attach.isEmpty())
        arguments << QStringLiteral("--attach") << options.attach;
    else
        arguments << QStringLiteral("--aut") << options.aut.join(QLatin1Char(' '));
    return arguments;
}

} // namespace Pravik::Spy
