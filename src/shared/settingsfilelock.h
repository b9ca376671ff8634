#pragma once

#include "shared/sharedexport.h"

#include <QLockFile>
#include <QString>

namespace Pravik {

// Held while a process reads, changes and writes a settings file, so that two processes that
// change the same file (two --config calls, or one and the server) lose neither change. The
// lock is a file beside the settings file; one left by a process that died is taken over.
class PRAVIK_SHARED_EXPORT SettingsFileLock
{
public:
    explicit SettingsFileLock(const QString &settingsPath, int timeoutMs = 10000);
    SettingsFileLock(const SettingsFileLock &) = delete;
    SettingsFileLock &operator=(const SettingsFileLock &) = delete;

    bool isLocked() const { return m_locked; }
    // Why the lock could not be taken; empty while it is held.
    QString errorText() const { return m_errorText; }

private:
    QLockFile m_lock;
    bool m_locked = false;
    QString m_errorText;
};

} // namespace Pravik
