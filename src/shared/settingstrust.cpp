/*
 * Checks each path with stat for ownership and write bits, first the file, then its folder. The
 * walk goes upward folder by folder only while the path lies at or below the user's settings
 * folder, and stops at that folder. The first reason found is returned; empty means every checked
 * entry passed.
 */
#include "shared/settingstrust.h"

#include "shared/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pravik::SettingsTrust {

namespace {

QString userName(uid_t uid)
{
    if (const passwd *entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    // With no password entry, the numeric uid stands in for the name.
    return QString::number(uid);
}

// Why path, a file or a folder, cannot be trusted; empty when it can, or is not there.
QString distrustOne(const QString &path, bool isFolder)
{
    struct stat status{};
    // A path that cannot be stat'ed, such as one not made yet, raises no objection here; the
    // folders decide.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return QStringLiteral("%1 belongs to user %2").arg(path, userName(status.st_uid));
    const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Group or world write is excused only for a folder with the sticky bit; the owner test above
    // must already have passed.
    if (othersWrite && !(isFolder && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)))
        return QStringLiteral("%1 can be written by other users (chmod go-w)").arg(path);
    return QString();
}

} // namespace

QString distrust(const QString &path)
{
    const QFileInfo file(path);
    QString reason = distrustOne(file.absoluteFilePath(), false);
    if (!reason.isEmpty())
        return reason;
    const QString top = QDir::cleanPath(QDir(Settings::userSettingsLocation()).absolutePath());
    QString folder = QDir::cleanPath(file.absolutePath());
    // Comparing against top plus '/' keeps a sibling such as a folder named settings2 from
    // counting as inside settings.
    const bool inSettings = folder == top || folder.startsWith(top + QLatin1Char('/'));
    for (;;) {
        reason = distrustOne(folder, true);
        if (!reason.isEmpty() || !inSettings || folder == top)
            return reason;
        folder = QFileInfo(folder).absolutePath();
    }
}

} // namespace Pravik::SettingsTrust
