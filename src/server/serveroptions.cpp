/*
 * Turns the server's command line into ServerOptions and writes the listen file that a launcher
 * reads. parse collects every option into locals first, copies the plain values across, rejects
 * contradictory combinations, and converts the port last. options->port therefore keeps its
 * default unless --port or --local sets it, while the other fields may already be filled when
 * false is returned. writeListenFile opens the named file without following links. It refuses the
 * file unless it is regular, owned by this user and has no group or other permission bits, and
 * only then replaces its content.
 */
#include "server/serveroptions.h"

#include "shared/getopt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik {

bool ServerOptions::parse(const QStringList &tokens, ServerOptions *options, QString *error)
{
    GetOpt parser(tokens);
    QString port;
    QString host;
    QString listenFile;
    QString runDirectory;
    QString settingsFile;
    bool local = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    parser.addOption(QStringLiteral("port"), &port);
    parser.addOption(QStringLiteral("host"), &host);
    parser.addSwitch(QStringLiteral("local"), &local);
    parser.addSwitch(QStringLiteral("quiet"), &quiet);
    parser.addSwitch(QStringLiteral("verbose"), &verbose);
    parser.addOption(QStringLiteral("listenfile"), &listenFile);
    parser.addOption(QStringLiteral("rundir"), &runDirectory);
    parser.addOption(QStringLiteral("settings"), &settingsFile);
    parser.addSwitch(QStringLiteral("help"), &help);
    // A failed parse gets one generic message; no detail from GetOpt is passed on.
    if (!parser.parse()) {
        *error = QStringLiteral("invalid command line (see --help)");
        return false;
    }
    options->help = help;
    options->local = local;
    options->quiet = quiet;
    options->verbose = verbose;
    options->listenFile = listenFile;
    options->runDirectory = runDirectory;
    options->settingsFile = settingsFile;
    options->host = host;
    // Tested with isNull: the local strings start null, so a non-null value means the parser
    // stored something in them.
    if (local && !port.isNull()) {
        *error = QStringLiteral("--local picks a free port itself; it cannot be combined with --port");
        return false;
    }
    if (local && !host.isNull()) {
        *error = QStringLiteral("--local listens on loopback; it cannot be combined with --host");
        return false;
    }
    if (quiet && verbose) {
        *error = QStringLiteral("--quiet and --verbose contradict each other");
        return false;
    }
    // --local forces port 0, which the usage text describes as picking a free port.
    if (local) {
        options->port = 0;
    } else if (!port.isNull()) {
        bool ok = false;
        // Values above 65535 would wrap when cast to quint16, so they are refused. "70000" fails,
        // while "0" is accepted and picks a free port.
        const uint value = port.toUInt(&ok);
        if (!ok || value > 65535) {
            *error = QStringLiteral("invalid port \"%1\"").arg(port);
            return false;
        }
        options->port = quint16(value);
    }
    return true;
}

QString ServerOptions::usage()
{
    // %1 is filled with DefaultServerPort, so the help text always shows that constant.
    return QStringLiteral(
        "Usage: pravikserver [options]\n"
        "\n"
        "Relays between Pravik test runners and the applications under test, and starts,\n"
        "attaches to and ends those applications.\n"
        "\n"
        "  --port N          listen on port N (default %1; 0 picks a free port)\n"
        "  --host ADDRESS    listen on ADDRESS (default 127.0.0.1); other hosts than loopback\n"
        "                    need AllowedHosts in the server settings\n"
        "  --local           listen on loopback on a free port, for one runner: the token goes\n"
        "                    only into the listen file; otherwise it goes into\n"
        "                    server-PORT.token in the user's settings folder\n"
        "  --listenfile F    write \"host:port\" and the controllers' token, a line each, into\n"
        "                    F once listening (F must be readable by its owner only)\n"
        "  --rundir D        D belongs to the run of the process that started this server:\n"
        "                    when that process is gone by the time the server ends, the\n"
        "                    server removes D and the listen file\n"
        "  --settings F      use the settings file F instead of the user's server.ini\n"
        "  --quiet           report warnings and errors only\n"
        "  --verbose         report every connection and request\n"
        "  --help            show this text\n")
        .arg(DefaultServerPort);
}

bool writeListenFile(const QString &path, const QString &host, quint16 port, const QByteArray &token, QString *error)
{
    const QByteArray content = host.toLocal8Bit() + ':' + QByteArray::number(port) + '\n' + token + '\n';
    const QByteArray name = path.toLocal8Bit();
    // O_NOFOLLOW makes open fail on a symbolic link. There is no O_TRUNC, so an existing file
    // keeps its content until the checks below pass; a new file is created with mode 0600.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("Could not open listen file %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The file carries the server's token: nobody but its owner may read it.
    struct stat status = {};
    // A file that is not regular, is owned by another user, or grants any group or other
    // permission is refused. The descriptor is closed before returning.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0
        || status.st_uid != ::geteuid()) {
        ::close(fd);
        *error = QStringLiteral("Listen file %1 is open to other users; only its owner may read it").arg(path);
        return false;
    }
    // Truncation happens only after the checks, and a short write counts as failure. errno is
    // saved next, before close can overwrite it.
    const bool written = ::ftruncate(fd, 0) == 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        *error = QStringLiteral("Could not write listen file %1: %2").arg(path, QString::fromLocal8Bit(strerror(writeErrno)));
        return false;
    }
    return true;
}

} // namespace Pravik
