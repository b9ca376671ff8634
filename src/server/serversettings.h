#pragma once

#include "server/serverexport.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace Pravik {

class Settings;

// The server's view of its settings file. A settings group (as the runner passes it, "" or
// "/Name") reads its own group first and falls back to "General". Each object reads the
// file once, so a request sees the file as it is when the request comes.
class PRAVIK_SERVER_EXPORT ServerSettings
{
public:
    explicit ServerSettings(const QString &path);
    ~ServerSettings();
    ServerSettings(const ServerSettings &) = delete;
    ServerSettings &operator=(const ServerSettings &) = delete;

    static QString groupName(const QString &settingsGroup);

    Settings &settings() { return *m_settings; }
    QString path() const;
    // Every group of the file except "General".
    QStringList settingsGroups() const;

    // A quoted value unquoted, any other as it stands (numbers are written unquoted).
    QString string(const QString &settingsGroup, const QString &key, const QString &defaultValue = QString()) const;
    QStringList stringList(const QString &settingsGroup, const QString &key) const;
    bool boolean(const QString &settingsGroup, const QString &key, bool defaultValue) const;
    bool contains(const QString &settingsGroup, const QString &key) const;
    // The leaf names below prefix in the group and in "General", without duplicates.
    QStringList childNames(const QString &settingsGroup, const QString &prefix, bool wantGroups) const;

    QStringList allowedHosts() const;
    // The program a name stands for: a mapped AUT's program, or the name found in the AUT
    // paths. Empty when neither knows it; *mapped says whether a mapping named it.
    QString resolveAut(const QString &settingsGroup, const QString &name, bool *mapped) const;
    QString attachableAddress(const QString &settingsGroup, const QString &name) const;
    QVariantList webBrowsers(const QString &settingsGroup) const;

private:
    QStringList groupsFor(const QString &settingsGroup) const;

    std::unique_ptr<Settings> m_settings;
};

namespace ServerKeys {
inline const QString General = QStringLiteral("General");
inline const QString AllowedHosts = QStringLiteral("AllowedHosts");
inline const QString Auts = QStringLiteral("AUTs");
inline const QString AppPaths = QStringLiteral("AppPaths");
inline const QString AttachableAuts = QStringLiteral("AttachableAUTs");
inline const QString AutTimeout = QStringLiteral("AUTTimeout");
inline const QString ResponseTimeout = QStringLiteral("ResponseTimeout");
inline const QString AutPostMortemTimeout = QStringLiteral("AUTPostMortemTimeout");
inline const QString CursorAnimation = QStringLiteral("CursorAnimation");
inline const QString DefaultWebBrowser = QStringLiteral("DefaultWebBrowser");
inline const QString WebBrowsers = QStringLiteral("WebBrowsers");
inline const QString JavaPath = QStringLiteral("JavaPath");
inline const QString ApplicationWrappers = QStringLiteral("ApplicationWrappers");
inline const QString ToolkitWrappers = QStringLiteral("ToolkitWrappers");
} // namespace ServerKeys

} // namespace Pravik
