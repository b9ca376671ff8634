// The --info driver: topic names, the server's answers as output lines or one JSON document.

#include "runner/configurationmodes.h"

#include "runner/configurationserver.h"
#include "runner/console.h"
#include "runner/processsettings.h"
#include "runner/serverinformant.h"
#include "runner/serverlauncher.h"

#include <QVariantMap>

#include <json/json.h>

#include <set>
#include <vector>

namespace Pravik {

namespace {

// Pairs a name with its topic; the two tables below use it for the names a user types and for the
// JSON entry names.
struct TopicName
{
    const char *name;
    InfoTopic topic;
};

// The names a user may ask for. The application wrappers alone have none: "wrappers" asks
// for them together with the toolkit wrappers.
const TopicName s_topicNames[] = {
    {"applications", InfoTopic::Applications},
    {"wrappers", InfoTopic::Wrappers},
    {"toolkitWrappers", InfoTopic::ToolkitWrappers},
    {"autPaths", InfoTopic::AutPaths},
    {"AUTTimeout", InfoTopic::AutTimeout},
    {"responseTimeout", InfoTopic::ResponseTimeout},
    {"AUTPMTimeout", InfoTopic::AutPostMortemTimeout},
    {"cursorAnimation", InfoTopic::CursorAnimation},
    {"attachableApplications", InfoTopic::AttachableApplications},
    {"webBrowsers", InfoTopic::WebBrowsers},
    {"defaultWebBrowser", InfoTopic::DefaultWebBrowser},
    {"settingsGroups", InfoTopic::SettingsGroups},
    {"isShellScript", InfoTopic::IsShellScript},
    {"androidDevices", InfoTopic::AndroidDevices},
    {"androidInstrumentation", InfoTopic::AndroidInstrumentation},
    {"javaPath", InfoTopic::JavaPath},
    {"iosSimulatorDevices", InfoTopic::IosSimulatorDevices},
};

// The entries of the JSON document, in their order. isShellScript, which needs a program,
// comes last when it is asked for.
const TopicName s_jsonEntries[] = {
    {"applications", InfoTopic::Applications},
    {"applicationWrappers", InfoTopic::ApplicationWrappers},
    {"toolkitWrappers", InfoTopic::ToolkitWrappers},
    {"autPaths", InfoTopic::AutPaths},
    {"AUTTimeout", InfoTopic::AutTimeout},
    {"AUTPMTimeout", InfoTopic::AutPostMortemTimeout},
    {"responseTimeout", InfoTopic::ResponseTimeout},
    {"cursorAnimation", InfoTopic::CursorAnimation},
    {"attachableApplications", InfoTopic::AttachableApplications},
    {"webBrowsers", InfoTopic::WebBrowsers},
    {"defaultWebBrowser", InfoTopic::DefaultWebBrowser},
    {"settingsGroup", InfoTopic::SettingsGroups},
    {"androidDevices", InfoTopic::AndroidDevices},
    {"androidInstrumentation", InfoTopic::AndroidInstrumentation},
    {"javaPath", InfoTopic::JavaPath},
    {"iosSimulatorDevices", InfoTopic::IosSimulatorDevices},
    {"isShellScript", InfoTopic::IsShellScript},
};

// A linear, case-sensitive search, so "autpaths" is unknown. ApplicationWrappers cannot be named,
// and neither "all" nor "settingskey" is in the table.
bool topicByName(const QString &name, InfoTopic *topic)
{
    for (const TopicName &entry : s_topicNames) {
        if (name == QLatin1String(entry.name)) {
            *topic = entry.topic;
            return true;
        }
    }
    return false;
}

// Topics whose answer is one value rather than a list.
bool isSingleValue(InfoTopic topic)
{
    switch (topic) {
    case InfoTopic::AutTimeout:
    case InfoTopic::ResponseTimeout:
    case InfoTopic::AutPostMortemTimeout:
    case InfoTopic::CursorAnimation:
    case InfoTopic::DefaultWebBrowser:
    case InfoTopic::IsShellScript:
    case InfoTopic::JavaPath:
        return true;
    default:
        return false;
    }
}

// An absent field or a record that is not a map yields an empty string.
QString field(const QVariant &record, const char *name)
{
    return record.toMap().value(QLatin1String(name)).toString();
}

// Most topics print each item as a string. iOS devices and web browsers print tab-separated
// fields: the browser record {browserId: 2, browserPath: /opt/b/run, browserType: T} with no name
// prints "2\t/opt/b/run\tT".
QStringList outputLines(InfoTopic topic, const QVariantList &items)
{
    QStringList lines;
    for (const QVariant &item : items) {
        if (topic == InfoTopic::IosSimulatorDevices) {
            lines << field(item, "deviceId") + QLatin1Char('\t') + field(item, "deviceName");
        } else if (topic == InfoTopic::WebBrowsers) {
            // A browser known only by its executable shows that as its name.
            QString name = field(item, "browserName");
            if (name.isEmpty())
                name = field(item, "browserPath");
            lines << field(item, "browserId") + QLatin1Char('\t') + name + QLatin1Char('\t')
                         + field(item, "browserType");
        } else {
            lines << item.toString();
        }
    }
    return lines;
}

// toStdString converts to UTF-8, which JSON strings use.
Json::Value jsonText(const QString &text)
{
    return Json::Value(text.toStdString());
}

Json::Value jsonItem(const QVariant &item)
{
    // Items that are not maps become JSON strings. Inside a map, booleans keep their JSON type,
    // and every other value, numbers included, becomes a string.
    if (item.type() != QVariant::Map)
        return jsonText(item.toString());
    Json::Value record(Json::objectValue);
    const QVariantMap map = item.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        record[it.key().toStdString()] = it.value().type() == QVariant::Bool ? Json::Value(it.value().toBool())
                                                                             : jsonText(it.value().toString());
    return record;
}

// Queries the server once for each asked topic, in s_jsonEntries order rather than the order
// asked. Each answer is nested as {"info": {"type", "data"}} inside the "configurations" array. A
// single-value topic takes its first item, or an empty string when no item came back.
QString jsonDocument(ServerInformant &informant, const std::set<InfoTopic> &asked, const QString &group,
                     const QString &extra)
{
    Json::Value entries(Json::arrayValue);
    for (const TopicName &entry : s_jsonEntries) {
        // Topics not asked for are skipped, so a comma list yields only its own entries.
        if (!asked.count(entry.topic))
            continue;
        const QVariantList items = informant.queryItems(entry.topic, group, extra);
        Json::Value info(Json::objectValue);
        info["type"] = entry.name;
        if (isSingleValue(entry.topic)) {
            info["data"] = jsonText(items.value(0).toString());
        } else {
            Json::Value data(Json::arrayValue);
            for (const QVariant &item : items)
                data.append(jsonItem(item));
            info["data"] = data;
        }
        Json::Value wrapped(Json::objectValue);
        wrapped["info"] = info;
        entries.append(wrapped);
    }
    Json::Value root(Json::objectValue);
    root["configurations"] = entries;
    Json::StreamWriterBuilder writer;
    // Empty indentation makes the writer emit the compact form, so the document prints as one
    // line.
    writer["indentation"] = "";
    return QString::fromStdString(Json::writeString(writer, root));
}

} // namespace

// Chooses between line output for one known topic and a JSON document for "all" or a list, then
// reaches a server and queries it. Output is printed only after the informant is checked for
// errors, so a failed query prints nothing. Every failure returns -1, and success returns 0.
int runInfoMode(const QStringList &arguments, const ProcessSettings &process)
{
    if (arguments.isEmpty()) {
        Console::printError(QStringLiteral("Missing --info argument"));
        return -1;
    }
    const QString request = arguments.first();
    // "settingskey" is answered locally, without reaching any server.
    if (request == QLatin1String("settingskey")) {
        Console::printOutput(QStringLiteral("ver1\n"));
        return 0;
    }

    // One known name prints lines; "all" and comma lists print one JSON document.
    InfoTopic single = InfoTopic::Applications;
    // One known name takes the line path, so "wrappers" on its own asks the server for the
    // Wrappers topic directly instead of splitting it.
    const bool isSingle = topicByName(request, &single);
    std::set<InfoTopic> asked;
    if (request == QLatin1String("all")) {
        for (const TopicName &entry : s_jsonEntries) {
            // isShellScript needs a program as the second argument, so "all" includes it only when
            // one is given.
            if (entry.topic != InfoTopic::IsShellScript || arguments.size() > 1)
                asked.insert(entry.topic);
        }
    } else if (!isSingle) {
        // Every comma-separated piece must be a known name, and one unknown piece rejects the
        // whole request. "autPaths," fails on its empty second piece. Repeated names collapse in
        // the set.
        for (const QString &piece : request.split(QLatin1Char(','))) {
            InfoTopic topic = InfoTopic::Applications;
            if (!topicByName(piece, &topic)) {
                Console::printError(QStringLiteral("Unknown info: ") + request);
                return -1;
            }
            // The JSON entries list the two wrapper kinds separately and have no Wrappers entry,
            // so the name expands to both.
            if (topic == InfoTopic::Wrappers) {
                asked.insert(InfoTopic::ApplicationWrappers);
                asked.insert(InfoTopic::ToolkitWrappers);
            } else {
                asked.insert(topic);
            }
        }
    }

    // The launcher and the settings copy are local, so a started server's address changes only
    // this run's view and not the caller's settings.
    ServerLauncher privateServer;
    ProcessSettings server = process;
    QString serverError;
    if (!reachConfigurationServer(privateServer, &server, &serverError)) {
        Console::printError(serverError);
        return -1;
    }
    // The possibly replaced host and port are used, so the queries reach the private server when
    // one was started.
    ServerInformant informant(server.host(), server.port());
    const QString group = server.settingsGroup;
    // The second argument, or an empty string, goes to every query; for isShellScript it is the
    // program.
    const QString extra = arguments.value(1);
    const QStringList lines = isSingle ? outputLines(single, informant.queryItems(single, group, extra))
                                       : QStringList{jsonDocument(informant, asked, group, extra)};
    // Errors are checked after all queries, so any failure discards everything gathered.
    if (informant.hasError()) {
        Console::printError(QStringLiteral("Error while retrieving information: ") + request
                            + QStringLiteral("\n              ") + informant.errorText());
        return -1;
    }
    // An empty answer for a single topic prints nothing, while the JSON path always has one line.
    if (!lines.isEmpty())
        Console::printOutput(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return 0;
}

} // namespace Pravik
