#include "server/serversettingsfile.h"

#include "shared/settingstrust.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace Pravik {

namespace {

// Longer than the coarsest clock of a file system the settings may live on (FAT: 2 s).
constexpr qint64 s_settleNs = 3'000'000'000LL;

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

} // namespace

bool ServerSettingsFile::Stamp::operator==(const Stamp &other) const
{
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
           && changedNs == other.changedNs;
}

ServerSettingsFile::ServerSettingsFile(const QString &path)
    : m_path(path)
{
}

std::shared_ptr<const ServerSettings> ServerSettingsFile::current()
{
    struct stat status{};
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &status) != 0
        || !SettingsTrust::distrust(m_path).isEmpty()) {
        m_settings.reset();
        return std::make_shared<const ServerSettings>(m_path);
    }
    const Stamp stamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                      nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
    if (m_settings && stamp == m_stamp)
        return m_settings;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Stamped before it is read: a change while it is read shows at the next request.
    auto settings = std::make_shared<const ServerSettings>(m_path);
    // An edit sets the modification time to the clock's tick: one in the tick the file was
    // read in could leave every part of the stamp as it was.
    const bool settled = nanoseconds(now) - stamp.modifiedNs > s_settleNs;
    m_settings = settled ? settings : nullptr;
    m_stamp = stamp;
    return settings;
}

} // namespace Pravik
