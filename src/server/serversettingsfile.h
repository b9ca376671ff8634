#pragma once

#include "server/serverexport.h"
#include "server/serversettings.h"

#include <QString>

#include <memory>

namespace Pravik {

// The server's settings file, read again only when it has changed. Every request still sees
// the file as it is when the request comes (an edit while the server runs counts from the
// next request on), but the several requests of one application start read it once. A file
// modified less than a few seconds before it was read is read at every request, since an
// edit in the same tick of the file system's clock could leave its stamp as it was; a file
// that is missing or refused (SettingsTrust) is looked at anew each time, as before.
// Used on the server's thread only.
class PRAVIK_SERVER_EXPORT ServerSettingsFile
{
public:
    explicit ServerSettingsFile(const QString &path);

    const QString &path() const { return m_path; }
    // The settings as the file is now.
    std::shared_ptr<const ServerSettings> current();

private:
    // What tells one state of the file from another without reading it.
    struct Stamp
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;

        bool operator==(const Stamp &other) const;
    };

    QString m_path;
    std::shared_ptr<const ServerSettings> m_settings;
    Stamp m_stamp;
};

} // namespace Pravik
