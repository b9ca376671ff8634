#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace Pravik::Testing {

// A small tmpfs mounted at folder for the lifetime of this object and filled up, so that every
// write into it fails with ENOSPC as on a real full disk while files can still be created.
// Mounting needs root (CAP_SYS_ADMIN); without it active() is false and the caller skips.
class FullTmpfs
{
public:
    explicit FullTmpfs(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        if (!QDir().mkpath(folder) || ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return;
        m_mounted = true;
        const QByteArray filler = m_folder + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        m_full = errno == ENOSPC;
        ::close(fd);
    }
    ~FullTmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    FullTmpfs(const FullTmpfs &) = delete;
    FullTmpfs &operator=(const FullTmpfs &) = delete;

    bool active() const { return m_mounted && m_full; }
    // What is in the folder besides the filler: what a failed write left behind.
    QStringList leftovers() const
    {
        QStringList names = QDir(QFile::decodeName(m_folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_full = false;
};

} // namespace Pravik::Testing
