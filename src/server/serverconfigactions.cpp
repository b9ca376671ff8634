/*
 * Applies one named change to the server settings file. applyServerConfig looks the name up in
 * s_actions and checks the argument count against the entry. It then takes the settings file lock,
 * writes or removes the entries for that action, and flushes. Every argument is turned into a
 * string first, so all later checks work on text. Actions with a negative count never open the
 * file and answer with the fixed browser-extension map. Each check comes before the write it
 * guards, and a failure returns without calling flush.
 */
#include "server/serverconfigactions.h"

#include "server/serversettings.h"
#include "shared/settings.h"
#include "shared/settingsfilelock.h"

#include <QStringList>
#include <QVariantMap>

namespace Pravik {

namespace {

// One row of the action table. argumentCount is the number of values after the name, or negative
// for actions that are answered without touching the settings. help is the usage text quoted in
// the count error.
struct Action
{
    const char *name;
    int argumentCount;
    const char *help;
    // The usage text names a removal's value too: given, it must be the one registered.
    bool valueMayFollow = false;
};

// Looked up by exact, case-sensitive name. The search loop has no break and keeps the last match,
// so a name listed twice would resolve to the later row.
const Action s_actions[] = {
    {"addAUT", 2, "<aut> <folder or program>"},
    {"removeAUT", 1, "<aut> [<folder or program>]", true},
    {"addAppPath", 1, "<folder>"},
    {"removeAppPath", 1, "<folder>"},
    {"addAttachableAUT", 2, "<aut> <[host:]port>"},
    {"removeAttachableAUT", 1, "<aut> [<[host:]port>]", true},
    {"setAUTTimeout", 1, "<seconds>"},
    {"setResponseTimeout", 1, "<seconds>"},
    {"setAUTPostMortemTimeout", 1, "<milliseconds>"},
    {"setCursorAnimation", 1, "<on|off>"},
    {"setDefaultWebBrowser", 1, "<browser>"},
    {"setBrowserPath", 2, "<browser> <path>"},
    {"installBrowserExtension", -1, ""},
    {"isBrowserExtensionAvailable", -1, ""},
};

// Sets both the error fields and the availability fields, so the one map answers
// installBrowserExtension and isBrowserExtensionAvailable alike.
QVariant browserExtensionAnswer()
{
    const QString text = QStringLiteral("Browser extensions are not supported by this server");
    QVariantMap answer;
    answer.insert(QStringLiteral("isError"), true);
    answer.insert(QStringLiteral("errorMessage"), text);
    answer.insert(QStringLiteral("isAvailable"), false);
    answer.insert(QStringLiteral("availabilityMessage"), text);
    return answer;
}

// Judges only the text after the last colon. "8080" gives colon -1, so mid(0) takes the whole text
// as the port and it passes. "h:8080" passes. ":8080" fails because the colon is at 0. "h:0" and
// "h:70000" fail the range check. The host part itself is never checked.
bool validAttachAddress(const QString &entry)
{
    const int colon = entry.lastIndexOf(QLatin1Char(':'));
    if (colon == 0)
        return false;
    bool ok = false;
    const uint port = entry.mid(colon + 1).trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535;
}

FunctionCallResult<QVariant> failure(const QString &text)
{
    return FunctionCallResult<QVariant>::failure(text);
}

} // namespace

FunctionCallResult<QVariant> applyServerConfig(const QString &settingsPath, const QVariantList &args)
{
    // A missing first element gives an empty name, which matches no row and is reported as an
    // unknown action.
    const QString name = args.value(0).toString();
    const Action *action = nullptr;
    for (const Action &candidate : s_actions) {
        if (name == QLatin1String(candidate.name))
            action = &candidate;
    }
    if (!action)
        return failure(QStringLiteral("Unknown server configuration action \"%1\"").arg(name));
    if (action->argumentCount < 0)
        return browserExtensionAnswer();
    QStringList values;
    for (int i = 1; i < args.size(); ++i)
        values << args.at(i).toString();
    // Removals may carry one extra value. For ["removeAUT","app","/bin/app"], values.size() is 2,
    // which equals 1 + 1, so withValue is true and the count check below passes.
    const bool withValue = action->valueMayFollow && values.size() == action->argumentCount + 1;
    if (values.size() != action->argumentCount && !withValue) {
        // The message states the accepted counts, e.g. "Expected 1 or 2 instead of 3 arguments for
        // removeAUT <aut> [<folder or program>]".
        return failure(QStringLiteral("Expected %1 instead of %2 arguments for %3 %4")
                           .arg(action->valueMayFollow ? QStringLiteral("%1 or %2").arg(action->argumentCount).arg(action->argumentCount + 1)
                                                       : QString::number(action->argumentCount))
                           .arg(values.size())
                           .arg(name, QLatin1String(action->help)));
    }

    // Runners change the same file directly (--config of the generic actions).
    const SettingsFileLock lock(settingsPath);
    // The lock lives until the function returns. It covers the read-modify-write of the path list
    // and the final flush. If it cannot be taken, the settings are never opened.
    if (!lock.isLocked())
        return failure(lock.errorText());
    Settings settings(settingsPath);
    const QString &general = ServerKeys::General;
    const auto key = [](const QString &prefix, const QString &item) { return prefix + QLatin1Char('/') + item; };
    // Rejects empty names and names containing '='. It also rejects '/', which key() would turn
    // into a deeper key.
    const auto validName = [](const QString &item) {
        return !item.isEmpty() && !item.contains(QLatin1Char('/')) && !item.contains(QLatin1Char('='));
    };
    // Parses only the first value, trimmed. " 30 " gives 30; "-1" fails a minimum of 1, and "abc"
    // fails outright. *out is written even when the check fails.
    const auto number = [&](int minimum, int *out) {
        bool ok = false;
        *out = values.at(0).trimmed().toInt(&ok);
        return ok && *out >= minimum;
    };

    int value = 0;
    if (name == QLatin1String("addAUT")) {
        if (!validName(values.at(0)))
            return failure(QStringLiteral("Invalid AUT name \"%1\"").arg(values.at(0)));
        settings.writeString(general, key(ServerKeys::Auts, values.at(0)), values.at(1));
    } else if (name == QLatin1String("removeAUT") || name == QLatin1String("removeAttachableAUT")) {
        const QString prefix = name == QLatin1String("removeAUT") ? ServerKeys::Auts : ServerKeys::AttachableAuts;
        QString raw;
        // An entry that readRawText does not find is reported as not registered. The value
        // compared below is read separately with readString.
        if (!settings.readRawText(general, key(prefix, values.at(0)), &raw))
            return failure(QStringLiteral("No AUT \"%1\" is registered").arg(values.at(0)));
        const QString registered = settings.readString(general, key(prefix, values.at(0)));
        // A second value, when given, must equal the registered one exactly; without it, any
        // registration under that name is removed.
        if (withValue && registered != values.at(1))
            return failure(QStringLiteral("AUT \"%1\" is registered with \"%2\", not \"%3\"")
                               .arg(values.at(0), registered, values.at(1)));
        settings.removeEntry(general, key(prefix, values.at(0)));
    } else if (name == QLatin1String("addAppPath") || name == QLatin1String("removeAppPath")) {
        // The list is read, changed and written back whole. Adding a path that is already present
        // leaves the list as it was. Removing drops every copy of the path, and fails only when
        // there was none.
        QStringList paths = settings.readStringList(general, ServerKeys::AppPaths);
        if (name == QLatin1String("addAppPath")) {
            if (values.at(0).isEmpty())
                return failure(QStringLiteral("Empty AUT path"));
            if (!paths.contains(values.at(0)))
                paths << values.at(0);
        } else if (paths.removeAll(values.at(0)) == 0) {
            return failure(QStringLiteral("\"%1\" is not an AUT path").arg(values.at(0)));
        }
        settings.writeStringList(general, ServerKeys::AppPaths, paths);
    } else if (name == QLatin1String("addAttachableAUT")) {
        if (!validName(values.at(0)))
            return failure(QStringLiteral("Invalid AUT name \"%1\"").arg(values.at(0)));
        if (!validAttachAddress(values.at(1)))
            return failure(QStringLiteral("Invalid address \"%1\": use <port> or <host>:<port>").arg(values.at(1)));
        settings.writeString(general, key(ServerKeys::AttachableAuts, values.at(0)), values.at(1));
    } else if (name == QLatin1String("setAUTTimeout") || name == QLatin1String("setResponseTimeout")) {
        if (!number(1, &value))
            return failure(QStringLiteral("Invalid timeout \"%1\": expected a positive number of seconds").arg(values.at(0)));
        settings.writeInt(general, name == QLatin1String("setAUTTimeout") ? ServerKeys::AutTimeout : ServerKeys::ResponseTimeout,
                          value);
    } else if (name == QLatin1String("setAUTPostMortemTimeout")) {
        if (!number(0, &value))
            return failure(QStringLiteral("Invalid timeout \"%1\": expected milliseconds").arg(values.at(0)));
        settings.writeInt(general, ServerKeys::AutPostMortemTimeout, value);
    } else if (name == QLatin1String("setCursorAnimation")) {
        // Accepts on/true/1 and off/false/0 in any letter case, with surrounding spaces trimmed.
        // For example, " ON " becomes "on" and writes true.
        const QString flag = values.at(0).trimmed().toLower();
        const bool on = flag == QLatin1String("on") || flag == QLatin1String("true") || flag == QLatin1String("1");
        const bool off = flag == QLatin1String("off") || flag == QLatin1String("false") || flag == QLatin1String("0");
        if (!on && !off)
            return failure(QStringLiteral("Invalid value \"%1\": expected on or off").arg(values.at(0)));
        settings.writeBool(general, ServerKeys::CursorAnimation, on);
    } else if (name == QLatin1String("setDefaultWebBrowser")) {
        // The browser name is stored as given, with no name check.
        settings.writeString(general, ServerKeys::DefaultWebBrowser, values.at(0));
    } else if (name == QLatin1String("setBrowserPath")) {
        if (!validName(values.at(0)))
            return failure(QStringLiteral("Invalid browser name \"%1\"").arg(values.at(0)));
        // Writes WebBrowsers/<browser>/Path, so the name must pass validName to stay exactly one
        // level under WebBrowsers.
        settings.writeString(general, ServerKeys::WebBrowsers + QLatin1Char('/') + values.at(0) + QStringLiteral("/Path"),
                             values.at(1));
    }
    // Reached by every accepted action. A failed flush reports the file path; otherwise the answer
    // is plain true.
    if (!settings.flush())
        return failure(QStringLiteral("Could not write %1").arg(settingsPath));
    return QVariant(true);
}

} // namespace Pravik
