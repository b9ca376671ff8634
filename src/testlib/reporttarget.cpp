#include "testlib/reporttarget.h"

#include "shared/filereplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// The descriptor of this process that path names (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), or -1.
int ownDescriptor(const QString &path)
{
    if (path == QLatin1String("/dev/stdout"))
        return STDOUT_FILENO;
    if (path == QLatin1String("/dev/stderr"))
        return STDERR_FILENO;
    for (const QLatin1String prefix : {QLatin1String("/dev/fd/"), QLatin1String("/proc/self/fd/")}) {
        bool ok = false;
        const int fd = path.startsWith(prefix) ? path.mid(prefix.size()).toInt(&ok) : -1;
        if (ok && fd >= 0)
            return fd;
    }
    return -1;
}

// Appends to a device or pipe without truncating it.
bool appendToStream(const QString &path, const QByteArray &content, QString *reason)
{
    // Opened anew, a standard stream that is a file gets an offset of its own, and the
    // process's own writes to it overwrite the report's lines: write where they go.
    const int own = ownDescriptor(path);
    if (own >= 0) {
        std::fflush(own == STDOUT_FILENO ? stdout : stderr);
        errno = 0;
        if (!FileReplacement::writeAll(own, content)) {
            *reason = systemError(errno);
            return false;
        }
        return true;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || !FileReplacement::writeAll(fd, content)) {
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
    const QString handOver = QString::fromLocal8Bit(qgetenv("PRAVIK_HANDOVER_REPORT_DIR"));
    result.m_handOver = !handOver.isEmpty()
                        && directory == QDir::cleanPath(QDir::current().absoluteFilePath(handOver));
    return result;
}

QString ReportTarget::displayName() const
{
    return m_kind == Kind::StandardOutput ? QStringLiteral("standard output") : m_path;
}

bool ReportTarget::write(const QByteArray &content, QString *error, FileReplacement::Flush flush) const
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
        // Checked step by step: QSaveFile renamed a report whose buffered write had failed at
        // close (a full disk) over the good one, and then named no error.
        written = FileReplacement::replace(m_path, content, &reason, nullptr,
                                           m_handOver ? FileReplacement::Flush::ToCache : flush);
        break;
    }
    if (!written && error)
        *error = cannotWrite(displayName(), reason);
    return written;
}

} // namespace Pravik
