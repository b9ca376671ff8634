/*
 * Takes a lock file beside the settings file in the constructor, waiting up to timeoutMs, and
 * turns a failure into a message that tells a lock held elsewhere apart from any other error.
 */
#include "shared/settingsfilelock.h"

#include <QDir>
#include <QFileInfo>

namespace Pravik {

SettingsFileLock::SettingsFileLock(const QString &settingsPath, int timeoutMs)
    : m_lock(settingsPath + QStringLiteral(".lock"))
{
    // The folder is made first, since the lock file cannot be created in a folder that does not
    // exist.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    m_locked = m_lock.tryLock(timeoutMs);
    if (m_locked)
        return;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        m_errorText = QStringLiteral("%1 is being changed by another process; try again").arg(settingsPath);
        break;
    default:
        m_errorText = QStringLiteral("Cannot lock %1 for changing it").arg(settingsPath);
        break;
    }
}

} // namespace Pravik
