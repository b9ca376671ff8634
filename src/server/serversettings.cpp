/*
 * Wraps one Settings object read from the given path and adds group fallback on top of it. Each
 * lookup asks groupsFor for the requested group and then General. The first group in which
 * readRawText finds the key supplies the value through the matching typed reader. childNames
 * merges the names of both groups in that order. The AUT, attachable-address and browser helpers
 * are built from these lookups with keys of the form prefix/name.
 */
#include "server/serversettings.h"

#include "shared/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace Pravik {

ServerSettings::ServerSettings(const QString &path)
    : m_settings(std::make_unique<Settings>(path))
{
}

ServerSettings::~ServerSettings() = default;

QString ServerSettings::path() const
{
    return m_settings->path();
}

// Normalises the runner's form of the name: it trims blanks and drops one leading slash, so " /Win
// " and "/Win" both give "Win". An empty name or "Default" maps to General.
QString ServerSettings::groupName(const QString &settingsGroup)
{
    QString group = settingsGroup.trimmed();
    if (group.startsWith(QLatin1Char('/')))
        group.remove(0, 1);
    if (group.isEmpty() || group == QLatin1String("Default"))
        return ServerKeys::General;
    return group;
}

// Returns General alone when the group already is General, so a lookup never reads the same group
// twice. Otherwise the named group comes first, so its value overrides General's.
QStringList ServerSettings::groupsFor(const QString &settingsGroup) const
{
    const QString group = groupName(settingsGroup);
    if (group == ServerKeys::General)
        return {ServerKeys::General};
    return {group, ServerKeys::General};
}

QString ServerSettings::string(const QString &settingsGroup, const QString &key, const QString &defaultValue) const
{
    // The typed reader alone cannot tell an absent key from one that holds the default, so
    // readRawText decides which group answers. A key present in the named group therefore wins
    // even when its value equals the default.
    for (const QString &group : groupsFor(settingsGroup)) {
        QString raw;
        // Numbers and flags are written unquoted.
        if (m_settings->readRawText(group, key, &raw))
            return m_settings->readText(group, key, defaultValue);
    }
    return defaultValue;
}

QStringList ServerSettings::stringList(const QString &settingsGroup, const QString &key) const
{
    for (const QString &group : groupsFor(settingsGroup)) {
        QString raw;
        if (m_settings->readRawText(group, key, &raw))
            return m_settings->readStringList(group, key);
    }
    return QStringList();
}

bool ServerSettings::boolean(const QString &settingsGroup, const QString &key, bool defaultValue) const
{
    for (const QString &group : groupsFor(settingsGroup)) {
        QString raw;
        if (m_settings->readRawText(group, key, &raw))
            return m_settings->readBool(group, key, defaultValue);
    }
    return defaultValue;
}

bool ServerSettings::contains(const QString &settingsGroup, const QString &key) const
{
    QString raw;
    for (const QString &group : groupsFor(settingsGroup)) {
        if (m_settings->readRawText(group, key, &raw))
            return true;
    }
    return false;
}

// First-seen order is kept: the names of the named group come first, followed by those that only
// General has.
QStringList ServerSettings::childNames(const QString &settingsGroup, const QString &prefix, bool wantGroups) const
{
    QStringList names;
    for (const QString &group : groupsFor(settingsGroup)) {
        for (const QString &name : m_settings->children(group, prefix, wantGroups)) {
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

QStringList ServerSettings::settingsGroups() const
{
    QStringList groups = m_settings->groupNames();
    groups.removeAll(ServerKeys::General);
    return groups;
}

// Only General is consulted, so a settings group's own AllowedHosts key is never read here.
QStringList ServerSettings::allowedHosts() const
{
    return m_settings->readStringList(ServerKeys::General, ServerKeys::AllowedHosts);
}

QString ServerSettings::resolveAut(const QString &settingsGroup, const QString &name, bool *mapped) const
{
    *mapped = false;
    // A name containing a slash would become a nested key under AUTs and a path below the AppPaths
    // folders, so it is refused before any lookup. An empty name names nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QString key = ServerKeys::Auts + QLatin1Char('/') + name;
    // A mapping found in either group wins over the AppPaths search. Its target is returned
    // without checking that it exists, unless it is a folder.
    if (contains(settingsGroup, key)) {
        *mapped = true;
        const QString target = string(settingsGroup, key);
        // A mapping names the folder the program lives in, or the program itself.
        if (QFileInfo(target).isDir())
            return QDir(target).filePath(name);
        return target;
    }
    // AppPaths entries are tried in list order, and the first one holding a regular file called
    // name wins. For example, paths ["/opt/a", "/usr/bin"] and name "calc" give "/opt/a/calc" when
    // that file exists.
    for (const QString &dir : stringList(settingsGroup, ServerKeys::AppPaths)) {
        const QFileInfo candidate(QDir(dir).filePath(name));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return QString();
}

QString ServerSettings::attachableAddress(const QString &settingsGroup, const QString &name) const
{
    if (name.isEmpty())
        return QString();
    return string(settingsGroup, ServerKeys::AttachableAuts + QLatin1Char('/') + name);
}

// Each child group of WebBrowsers, such as WebBrowsers/ff, gives one map. Name and Type default to
// the id, and Path defaults to empty; each is looked up with the usual group fallback.
QVariantList ServerSettings::webBrowsers(const QString &settingsGroup) const
{
    QVariantList browsers;
    for (const QString &id : childNames(settingsGroup, ServerKeys::WebBrowsers, true)) {
        const QString base = ServerKeys::WebBrowsers + QLatin1Char('/') + id + QLatin1Char('/');
        QVariantMap browser;
        browser.insert(QStringLiteral("browserId"), id);
        browser.insert(QStringLiteral("browserName"), string(settingsGroup, base + QStringLiteral("Name"), id));
        browser.insert(QStringLiteral("browserType"), string(settingsGroup, base + QStringLiteral("Type"), id));
        browser.insert(QStringLiteral("browserPath"), string(settingsGroup, base + QStringLiteral("Path")));
        browsers << browser;
    }
    return browsers;
}

} // namespace Pravik
