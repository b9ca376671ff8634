/*
 * Answers read-only questions about the server settings by topic. answerInfo compares the first
 * argument with each known topic in turn and reads the matching key through ServerSettings. Later
 * arguments are passed on as a settings group or a fallback value. Booleans go out as the strings
 * "true" or "false", and an unknown topic is the only failure.
 */
#include "server/serverinfo.h"

#include "server/serversettings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace Pravik {

namespace {

// An index past the end gives a null string, so callers need not check how many arguments arrived.
QString argument(const QVariantList &args, int index)
{
    return index < args.size() ? args.at(index).toString() : QString();
}

// Booleans are sent as the words "true" and "false", not as a QVariant bool.
QVariant boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Tries the program that the AUT name maps to in the group. If there is none and the name is
// itself an absolute path, that path is used instead. The program counts as a shell script when
// its first two bytes are "#!". An empty, missing or unreadable file answers false.
bool isShellScript(const ServerSettings &settings, const QString &group, const QString &aut)
{
    bool mapped = false;
    QString program = settings.resolveAut(group, aut, &mapped);
    if (program.isEmpty() && QFileInfo(aut).isAbsolute())
        program = aut;
    QFile file(program);
    if (program.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "#!";
}

} // namespace

FunctionCallResult<QVariant> answerInfo(const ServerSettings &settings, const QVariantList &args)
{
    const QString topic = argument(args, 0);
    if (topic == QLatin1String("applications"))
        return QVariant(settings.childNames(argument(args, 1), ServerKeys::Auts, false));
    if (topic == QLatin1String("wrappers"))
        return QVariant(settings.stringList(argument(args, 1), ServerKeys::ApplicationWrappers));
    if (topic == QLatin1String("toolkitWrappers")) {
        // Read from the default group only. An empty list still answers Qt, so the caller always
        // gets at least one wrapper.
        QStringList wrappers = settings.stringList(QString(), ServerKeys::ToolkitWrappers);
        if (wrappers.isEmpty())
            wrappers << QStringLiteral("Qt");
        return QVariant(wrappers);
    }
    if (topic == QLatin1String("autPaths"))
        return QVariant(settings.stringList(argument(args, 1), ServerKeys::AppPaths));
    // For these two topics, argument 1 is the fallback and argument 2 the group, unlike the other
    // topics. The start timeout falls back to 20 when no fallback is given; the post-mortem
    // timeout has no such default.
    if (topic == QLatin1String("AUTTimeout") || topic == QLatin1String("AUTPMTimeout")) {
        const bool start = topic == QLatin1String("AUTTimeout");
        const QString key = start ? ServerKeys::AutTimeout : ServerKeys::AutPostMortemTimeout;
        QString local = argument(args, 1);
        if (local.isEmpty() && start)
            local = QStringLiteral("20");
        return QVariant(settings.string(argument(args, 2), key, local));
    }
    if (topic == QLatin1String("responseTimeout"))
        return QVariant(settings.string(argument(args, 1), ServerKeys::ResponseTimeout, QStringLiteral("10")));
    if (topic == QLatin1String("cursorAnimation"))
        return boolText(settings.boolean(argument(args, 1), ServerKeys::CursorAnimation, true));
    if (topic == QLatin1String("attachableApplications"))
        return QVariant(settings.childNames(argument(args, 1), ServerKeys::AttachableAuts, false));
    if (topic == QLatin1String("webBrowsers"))
        return QVariant(settings.webBrowsers(argument(args, 1)));
    if (topic == QLatin1String("defaultWebBrowser"))
        return QVariant(settings.string(argument(args, 1), ServerKeys::DefaultWebBrowser));
    if (topic == QLatin1String("settingsGroups"))
        return QVariant(settings.settingsGroups());
    if (topic == QLatin1String("javaPath"))
        return QVariant(settings.string(QString(), ServerKeys::JavaPath));
    if (topic == QLatin1String("isShellScript"))
        return boolText(isShellScript(settings, argument(args, 1), argument(args, 2)));
    // This server drives no mobile devices, so it knows none.
    if (topic == QLatin1String("androidDevices") || topic == QLatin1String("androidInstrumentation")
        || topic == QLatin1String("iosSimulatorDevices"))
        return QVariant(QStringList());
    return FunctionCallResult<QVariant>::failure(QStringLiteral("Unknown info topic \"%1\"").arg(topic));
}

} // namespace Pravik
