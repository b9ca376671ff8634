#include "testlib/reporttarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik {

namespace {

bool isDevicePath(const QString &path)
{
    return path.startsWith(QLatin1String("/dev/")) || path.startsWith(QLatin1String("/proc/"));
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write the report to %1: %2").arg(path, reason);
}

// The operating system's text for errno ("No space left on device").
QString systemError(int error)
{
    return qt_error_string(error);
}

// False with errno set when not every byte could be written.
bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    size_t left = static_cast<size_t>(content.size());
    while (left > 0) {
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

// Writes content beside path and renames it over path. Every call is checked: QSaveFile
// renamed a report whose buffered write had failed at close (a full disk) over the good one,
// and then named no error. On failure the previous file stays as it was and no temporary
// file is left; *reason is the operating system's error.
bool replaceFile(const QString &path, const QByteArray &content, QString *reason)
{
    const QByteArray target = QFile::encodeName(path);
    const QFileInfo info(path);
    const QByteArray stem = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = stem + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = systemError(errno);
        return false;
    }

    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        *reason = systemError(error);
        return false;
    };
    // A report someone made readable for others stays readable.
    struct stat previous{};
    if (::stat(target.constData(), &previous) == 0 && ::fchmod(fd, previous.st_mode & 07777) != 0)
        return fail(errno);
    if (!writeAll(fd, content))
        return fail(errno);
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail(errno);
    return true;
}

// Appends to a device or pipe without truncating it.
bool appendToStream(const QString &path, const QByteArray &content, QString *reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || !writeAll(fd, content)) {
        *reason = systemError(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

FunctionCallResult<ReportTarget> ReportTarget::resolve(const QString &target, const QString &defaultFileName)
{
    ReportTarget result;
    if (target.isEmpty() || target == QLatin1String("-"))
        return result;

    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(target));
    const QFileInfo info(absolute);
    if (isDevicePath(absolute) || (info.exists() && !info.isFile() && !info.isDir())) {
        if (!info.exists())
            return FunctionCallResult<ReportTarget>::failure(cannotWrite(absolute, QStringLiteral("no such device")));
        result.m_kind = Kind::Stream;
        result.m_path = absolute;
        return result;
    }

    QString filePath = absolute;
    if (info.isDir() || target.endsWith(QLatin1Char('/')))
        filePath = QDir(absolute).filePath(defaultFileName);

    const QFileInfo fileInfo(filePath);
    if (fileInfo.isDir())
        return FunctionCallResult<ReportTarget>::failure(cannotWrite(filePath, QStringLiteral("it is a directory")));
    const QString directory = fileInfo.absolutePath();
    if (!QDir().mkpath(directory))
        return FunctionCallResult<ReportTarget>::failure(
            cannotWrite(filePath, QStringLiteral("the directory %1 cannot be created").arg(directory)));

    // The report is renamed into place, so the directory itself must take new files.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".pravik-report-XXXXXX")));
    if (!probe.open())
        return FunctionCallResult<ReportTarget>::failure(
            cannotWrite(filePath, QStringLiteral("the directory %1 is not writable (%2)").arg(directory, probe.errorString())));

    result.m_kind = Kind::File;
    result.m_path = filePath;
    return result;
}

QString ReportTarget::displayName() const
{
    return m_kind == Kind::StandardOutput ? QStringLiteral("standard output") : m_path;
}

bool ReportTarget::write(const QByteArray &content, QString *error) const
{
    QString reason;
    bool written = false;
    switch (m_kind) {
    case Kind::StandardOutput: {
        errno = 0;
        const size_t count = std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), stdout);
        written = std::fflush(stdout) == 0 && count == static_cast<size_t>(content.size());
        if (!written)
            reason = errno != 0 ? systemError(errno) : QStringLiteral("write error");
        break;
    }
    case Kind::Stream:
        written = appendToStream(m_path, content, &reason);
        break;
    case Kind::File:
        written = replaceFile(m_path, content, &reason);
        break;
    }
    if (!written && error)
        *error = cannotWrite(displayName(), reason);
    return written;
}

} // namespace Pravik
