/*
 * Creates, stores and finds the access secrets. generate draws random bytes. writeFile puts a
 * token in place through a private temporary file and a rename. readFile hands a token back only
 * after checking the file's kind, owner, mode and SettingsTrust. forServer chooses between the
 * environment and the per-port token file, and holdForServer sets both variables that forServer
 * reads. attachKey takes the key from the environment, or else reads the shared attach.key, making
 * it first when it is missing.
 */
#include "shared/accesstoken.h"

#include "shared/hookvariables.h"
#include "shared/settings.h"
#include "shared/settingstrust.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik::AccessToken {

namespace {

// readFile makes one read of at most this many bytes into a stack buffer, so only that much of a
// file can become the token.
constexpr qint64 MaxTokenFileSize = 4096;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QByteArray generate()
{
    quint32 words[4];
    // Fills all four words from the operating system's random source, not from a seeded generator.
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool readFile(const QString &path, QByteArray *token, QString *error)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the check
    // below refuses it before anything is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, systemError(errno));
        return false;
    }
    struct stat status = {};
    // fstat on the open descriptor checks the very file that will be read, not whatever the path
    // names by then. O_NOFOLLOW has already refused a symbolic link in the last component.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    // Anyone else who can read it holds the secret too; anyone who can write it chooses it.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd);
        *error = QStringLiteral("%1 is open to other users; only its owner may read it (chmod 600)").arg(path);
        return false;
    }
    // Whoever could have put the file there chose the token.
    const QString distrust = SettingsTrust::distrust(path);
    if (!distrust.isEmpty()) {
        ::close(fd);
        *error = QStringLiteral("Refusing to read %1: %2").arg(path, distrust);
        return false;
    }
    char buffer[MaxTokenFileSize];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    // errno is saved before close, which may overwrite it.
    const int readError = errno;
    ::close(fd);
    if (size < 0) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, systemError(readError));
        return false;
    }
    *token = QByteArray(buffer, int(size)).trimmed();
    // Blanks and the newline that writeFile appends are trimmed, so a file holding "abc\n" yields
    // "abc". A file of blanks only counts as empty.
    if (token->isEmpty()) {
        *error = QStringLiteral("%1 holds no token").arg(path);
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &token, QString *error)
{
    // Whoever could replace the file could also read what is written into it.
    const QString distrust = SettingsTrust::distrust(path);
    if (!distrust.isEmpty()) {
        *error = QStringLiteral("Refusing to write %1: %2").arg(path, distrust);
        return false;
    }
    // The temporary file sits beside the target, so rename stays within one file system and swaps
    // the file in one step.
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("Cannot create %1").arg(directory);
        return false;
    }
    // The process id in the name keeps two processes from writing the same temporary file.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, systemError(errno));
        return false;
    }
    const QByteArray content = token + '\n';
    // fchmod enforces 0600 even when the temporary file already existed with other bits, since the
    // mode given to open applies only to a new file. A short write counts as a failure.
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    const int writeError = errno;
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // When the write succeeded, the failure came from close or rename and errno names it.
        // Otherwise the error saved from fchmod or write does.
        const int failure = written ? errno : writeError;
        ::unlink(temporary.constData());
        *error = QStringLiteral("Cannot write %1: %2").arg(path, systemError(failure));
        return false;
    }
    return true;
}

QString serverTokenPath(quint16 port)
{
    return Settings::settingsDirectory() + QStringLiteral("/server-%1.token").arg(port);
}

QByteArray forServer(const QString &host, quint16 port)
{
    const QByteArray given = qgetenv(ServerTokenVariable).trimmed();
    QByteArray stored;
    QString ignored;
    const bool local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
    // The loopback test above goes by spelling only: "localhost" in any case, any address starting
    // "127." or "::1". Any other spelling of this machine counts as remote.
    const bool givenForThisPort = qgetenv(ServerTokenPortVariable).trimmed() == QByteArray::number(port);
    // For example, with token T given for port 7001: localhost:7001 gets T at once. localhost:7002
    // tries server-7002.token first and falls back to T only when that read fails. A remote host
    // gets T whenever it is set.
    if (!given.isEmpty() && (!local || givenForThisPort))
        return given;
    if (readFile(serverTokenPath(port), &stored, &ignored))
        return stored;
    return given;
}

void holdForServer(const QByteArray &token, quint16 port)
{
    qputenv(ServerTokenVariable, token);
    qputenv(ServerTokenPortVariable, QByteArray::number(port));
}

bool attachKey(QByteArray *key, QString *error, QString *source)
{
    const QByteArray given = qgetenv(HookVariable::AttachToken).trimmed();
    if (!given.isEmpty()) {
        *key = given;
        if (source)
            *source = QString::fromLatin1(HookVariable::AttachToken);
        return true;
    }
    const QString path = Settings::settingsDirectory() + QStringLiteral("/attach.key");
    if (source)
        *source = path;
    if (QFile::exists(path))
        return readFile(path, key, error);
    // Two programs making the key at once must end up with the same one: the first link wins
    // and the other reads what it made.
    const QByteArray fresh = generate();
    const QString mine = path + QStringLiteral(".%1.new").arg(::getpid());
    if (!writeFile(mine, fresh, error))
        return false;
    const bool linked = ::link(QFile::encodeName(mine).constData(), QFile::encodeName(path).constData()) == 0;
    // Unlike rename, link never replaces an existing attach.key, so EEXIST means another process
    // got there first and is no error. The private .new name is removed either way; on success
    // attach.key remains as a second link to the same file.
    const int linkError = errno;
    ::unlink(QFile::encodeName(mine).constData());
    if (!linked && linkError != EEXIST) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, systemError(linkError));
        return false;
    }
    return readFile(path, key, error);
}

} // namespace Pravik::AccessToken
