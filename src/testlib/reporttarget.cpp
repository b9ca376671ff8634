#include "testlib/reporttarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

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
    switch (m_kind) {
    case Kind::StandardOutput: {
        const size_t written = std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), stdout);
        if (std::fflush(stdout) != 0 || written != static_cast<size_t>(content.size())) {
            if (error)
                *error = cannotWrite(displayName(), QStringLiteral("write error"));
            return false;
        }
        return true;
    }
    case Kind::Stream: {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)
            || file.write(content) != content.size() || !file.flush()) {
            if (error)
                *error = cannotWrite(m_path, file.errorString());
            return false;
        }
        return true;
    }
    case Kind::File: {
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = cannotWrite(m_path, file.errorString());
            return false;
        }
        if (file.write(content) != content.size()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            if (error)
                *error = cannotWrite(m_path, reason);
            return false;
        }
        if (!file.commit()) {
            if (error)
                *error = cannotWrite(m_path, file.errorString());
            return false;
        }
        return true;
    }
    }
    return false;
}

} // namespace Pravik
