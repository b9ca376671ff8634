#include "server/servermain.h"

#include "logging/categoryformatter.h"
#include "logging/consolewriter.h"
#include "logging/logger.h"
#include "server/server.h"
#include "server/serveroptions.h"
#include "shared/accesstoken.h"
#include "shared/installationprefix.h"
#include "shared/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Pravik {

namespace {

int s_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(s_signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (a closed terminal) end the event loop, so that the server closes
// its peers in order and removes its token file.
bool installTerminationHandlers()
{
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    return true;
}

// A server started for one run (--local) outlives that run only when its runner died without
// stopping it; then nobody else is left to remove what the run left in the temporary folder.
// It does so once the server is gone: the AUTs have been ended and the test-case runners see
// the connection close, and one of them may still be writing its report into the folder, so
// a removal that found new files tries again, for a second at most.
class OrphanedRunCleanup
{
public:
    OrphanedRunCleanup(const ServerOptions &options, pid_t parentAtStart)
        : m_options(options)
        , m_parentAtStart(parentAtStart)
    {
    }
    ~OrphanedRunCleanup()
    {
        if (!parentHasGone())
            return;
        if (!m_options.listenFile.isEmpty())
            QFile::remove(m_options.listenFile);
        const QFileInfo runDirectory(m_options.runDirectory);
        if (m_options.runDirectory.isEmpty() || !runDirectory.isDir() || runDirectory.isSymLink()
            || runDirectory.ownerId() != ::geteuid())
            return;
        for (int attempt = 0; attempt < 20 && QFileInfo::exists(m_options.runDirectory); ++attempt) {
            if (QDir(m_options.runDirectory).removeRecursively())
                return;
            ::usleep(50 * 1000);
        }
    }
    OrphanedRunCleanup(const OrphanedRunCleanup &) = delete;
    OrphanedRunCleanup &operator=(const OrphanedRunCleanup &) = delete;

private:
    // The runner's thread that started this server is its main thread, and the death signal
    // comes when that thread has ended. A runner killed outright may still be ending its other
    // threads then, and until they are gone it stays this process's parent; but its main
    // thread, which shows as the process in /proc, is a zombie already.
    bool parentHasGone() const
    {
        if (::getppid() != m_parentAtStart)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_parentAtStart));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        const char state = end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 'X';
        return state == 'Z' || state == 'X';
    }

    ServerOptions m_options;
    pid_t m_parentAtStart;
};

// The token file of a server that is not private, removed on every way out of serverMain:
// left behind, it would make the runners of the next server on that port present a stale
// token. A file that holds another token by then belongs to a server started since.
class TokenFile
{
public:
    TokenFile() = default;
    ~TokenFile()
    {
        QByteArray stored;
        QString ignored;
        if (!m_path.isEmpty() && AccessToken::readFile(m_path, &stored, &ignored) && stored == m_token)
            QFile::remove(m_path);
    }
    TokenFile(const TokenFile &) = delete;
    TokenFile &operator=(const TokenFile &) = delete;

    bool write(const QString &path, const QByteArray &token, QString *error)
    {
        if (!AccessToken::writeFile(path, token, error))
            return false;
        m_path = path;
        m_token = token;
        return true;
    }

private:
    QString m_path;
    QByteArray m_token;
};

} // namespace

int serverMain(int argc, char **argv)
{
    // The AUTs' broken pipes are no reason for the server to die.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parentAtStart = ::getppid();
    Logger logger;
    logger.addWriter(new Logging::ConsoleWriter<Logging::CategoryFormatter>(stderr));

    QStringList tokens;
    for (int i = 1; i < argc; ++i)
        tokens << QString::fromLocal8Bit(argv[i]);
    ServerOptions options;
    QString error;
    if (!ServerOptions::parse(tokens, &options, &error)) {
        std::fprintf(stderr, "pravikserver: %s\n", qPrintable(error));
        return 1;
    }
    if (options.help) {
        std::fputs(qPrintable(ServerOptions::usage()), stdout);
        return 0;
    }
    // Level 1 keeps warnings and worse; 4 drops debug only.
    Logger::setLevel(options.quiet ? 1 : options.verbose ? 0 : 4);

    // The plain poll() dispatcher wakes up faster than the GLib one, and every relayed
    // frame waits for one wake-up. Only the server's own loop gets it: the variable is gone
    // again before any AUT inherits the environment.
    const bool glibChosen = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!glibChosen)
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    if (!glibChosen)
        qunsetenv("QT_NO_GLIB");
    QCoreApplication::setApplicationName(QStringLiteral("pravikserver"));
    if (!installTerminationHandlers()) {
        std::fprintf(stderr, "pravikserver: could not install the signal handlers\n");
        return 1;
    }

    Server::Options serverOptions;
    serverOptions.port = options.port;
    serverOptions.verbose = options.verbose;
    serverOptions.prefix = installationPrefix();
    serverOptions.settingsPath = options.settingsFile.isEmpty() ? Settings::filePath(Settings::Server) : options.settingsFile;
    if (!options.host.isEmpty()) {
        serverOptions.listenAddress = QHostAddress(options.host);
        if (serverOptions.listenAddress.isNull()) {
            std::fprintf(stderr, "pravikserver: --host needs an IP address, not \"%s\"\n", qPrintable(options.host));
            return 1;
        }
    }

    // A token in the environment would reach every program the server starts.
    qunsetenv(AccessToken::ServerTokenVariable);
    qunsetenv(AccessToken::ServerTokenPortVariable);
    // Declared before the server, so that it acts once the server has ended.
    const OrphanedRunCleanup runCleanup(options, parentAtStart);
    Server server(serverOptions);
    if (!server.listen(&error)) {
        std::fprintf(stderr, "pravikserver: %s\n", qPrintable(error));
        return 1;
    }
    const QString host = server.serverAddress().toString();
    if (!options.quiet)
        std::fprintf(stderr, "pravikserver: listening on %s:%u\n", qPrintable(host), unsigned(server.serverPort()));
    // A private server's runner learns the token from the listen file it gave; any other
    // server keeps it in the user's settings folder, where the runners of its user find it.
    // That file is written first, so that whoever reads the listen file finds it there.
    TokenFile tokenFile;
    if (!options.local) {
        const QString tokenPath = AccessToken::serverTokenPath(server.serverPort());
        if (!tokenFile.write(tokenPath, server.token(), &error)) {
            std::fprintf(stderr, "pravikserver: %s\n", qPrintable(error));
            return 1;
        }
        if (!options.quiet)
            std::fprintf(stderr, "pravikserver: controllers authenticate with the token in %s\n", qPrintable(tokenPath));
    }
    if (!options.listenFile.isEmpty()
        && !writeListenFile(options.listenFile, host, server.serverPort(), server.token(), &error)) {
        std::fprintf(stderr, "pravikserver: %s\n", qPrintable(error));
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace Pravik
