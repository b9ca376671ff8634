/*
 * Replaces a file's contents so that a reader never sees half of them. replace() resolves a
 * symbolic link, writes into a new temporary file beside the target and renames it over the
 * target. Devices and pipes go through writeInPlace instead. Both paths use writeAll, which loops
 * until every byte is written. Each failure reports the operating system's reason.
 */
#include "shared/filereplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik::FileReplacement {

namespace {

// The operating system's text for errno ("No space left on device").
QString systemError(int error)
{
    return qt_error_string(error);
}

bool writeInPlace(const QByteArray &target, const QByteArray &content, QString *reason, bool *openFailed)
{
    // Opening a FIFO that nobody reads would wait for ever: without a reader it is refused.
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *reason = errno == ENXIO ? QStringLiteral("nothing reads from this pipe") : systemError(errno);
        if (openFailed)
            *openFailed = true;
        return false;
    }
    // A reader that is slow is waited for, as with any file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = writeAll(fd, content);
    // errno is saved here because close may overwrite it.
    const int writeError = errno;
    ::close(fd);
    if (!written)
        *reason = systemError(writeError);
    return written;
}

} // namespace

bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    size_t left = static_cast<size_t>(content.size());
    while (left > 0) {
        // A short write advances data and writes the rest. EINTR retries the same call.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool replace(const QString &path, const QByteArray &content, QString *reason, bool *openFailed, Flush flush)
{
    if (openFailed)
        *openFailed = false;
    QString resolved = path;
    const QFileInfo link(path);
    if (link.isSymLink())
        resolved = link.exists() ? link.canonicalFilePath() : link.symLinkTarget();
    const QByteArray target = QFile::encodeName(resolved);
    struct stat existing{};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // Only a regular file may be renamed over. A device or pipe would lose its identity, so it is
    // written directly.
    if (exists && !S_ISREG(existing.st_mode))
        return writeInPlace(target, content, reason, openFailed);

    const QFileInfo info(resolved);
    const QByteArray stem = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName());
    QByteArray temporary;
    int fd = -1;
    // O_EXCL makes a name clash fail with EEXIST, so up to 16 random names are tried. Any other
    // error ends the loop at once.
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = stem + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = systemError(errno);
        if (openFailed)
            *openFailed = true;
        return false;
    }

    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        *reason = systemError(error);
        return false;
    };
    // A file someone made readable for others stays readable.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return fail(errno);
    if (!writeAll(fd, content))
        return fail(errno);
    // Some file systems report a full disk only when the data reaches it.
    if (flush == Flush::ToDisk && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    const int closed = ::close(fd);
    // Cleared before any later failure so that the fail lambda does not close the descriptor a
    // second time.
    fd = -1;
    if (closed != 0 && errno != EINTR)
        return fail(errno);
    // rename swaps the target in one step within the directory, so readers see either the old file
    // or the new one.
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail(errno);
    return true;
}

} // namespace Pravik::FileReplacement
