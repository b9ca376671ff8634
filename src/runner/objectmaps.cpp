// The object maps of a run (the suite's object map file merged with its scripted object
// map), the names scripts ask for, and what the AUTs are told of them.

#include "runner/objectmaps.h"

#include "interpreter/scriptedobjectmap.h"
#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"
#include "interpreter/symbolicnames.h"
#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/processsettings.h"
#include "runner/runconfiguration.h"
#include "testlib/testsuite.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdio>

namespace Pravik {
namespace {

Q_LOGGING_CATEGORY(objectMapTrace, "pravik.runner.objectmap", QtWarningMsg)

void warn(const char *text)
{
    std::fprintf(stderr, "pravikrunner: %s\n", text);
    std::fflush(stderr);
}

// The first known language whose extension matches exactly; null when none does, as for an
// m_scriptLanguage still empty.
const ScriptLanguageInformation *languageForExtension(const QString &extension)
{
    for (const ScriptLanguageInformation &language : ScriptLanguageInformation::knownLanguages()) {
        if (language.extension() == extension)
            return &language;
    }
    return nullptr;
}

} // namespace

ObjectMaps::ObjectMaps(RunConfiguration &config, const ProcessSettings &process, bool embedded,
                       AutConnections &connections, const ApplicationContexts &contexts)
    : m_config(config)
    , m_process(process)
    , m_embedded(embedded)
    , m_connections(connections)
    , m_contexts(contexts)
{
}

ObjectMaps::~ObjectMaps() = default;

// Built once and cached: later calls return the same map until clear() drops it or setObjectMap
// replaces it.
ObjectMap *ObjectMaps::objectMap()
{
    if (m_objectMap)
        return m_objectMap.get();
    auto map = std::make_unique<ObjectMap>();
    // A missing or unset map file is no error: the map starts empty and only the scripted entries
    // go in.
    if (!m_config.objectMapFileName.isEmpty() && QFileInfo::exists(m_config.objectMapFileName)) {
        QString failure;
        if (!map->loadFromFile(m_config.objectMapFileName, &failure))
            qCWarning(objectMapTrace).noquote() << "object map not loaded:" << failure;
    }

    // This may be the first use of the scripted object map, which then searches the suite for
    // names.<extension>.
    const ScriptedObjectMap *scripted = scriptedObjectMap();
    const QString legacy = scripted ? scripted->loadLegacyRepresentation() : QString();
    // Refilled on every build, so that saveObjectMap compares against exactly the entries merged
    // this time.
    m_scriptedObjectMapEntries.clear();
    if (!legacy.isEmpty()) {
        QString failure;
        if (!m_scriptedObjectMapEntries.loadFromString(legacy, &failure))
            qCWarning(objectMapTrace).noquote() << "scripted object map not merged:" << failure;
    }
    // The same name with the same real name in both is no clash: a map file saved by an earlier
    // run may hold what names.js defines.
    const QStringList lines = legacy.split(QLatin1Char('\n'));
    // Each line of the legacy form is "symbolic<TAB>real"; lines with another field count, such as
    // a trailing empty line, are skipped. Example: the file holds btn→{type='A'} and the line
    // "btn\t{type='B'}" prints the clash, while "btn\t{type='A'}" prints nothing.
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 2 && map->contains(fields.at(0))
            && map->realName(fields.at(0)) != m_scriptedObjectMapEntries.realName(fields.at(0))) {
            std::fprintf(stderr, "Symbolic name clash during load of object map and scripted object map: '%s' and '%s %s'\n",
                         line.toLocal8Bit().constData(), fields.at(0).toLocal8Bit().constData(),
                         map->realName(fields.at(0)).toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
    // The scripted entries come last, so they win every clash.
    for (const QString &name : m_scriptedObjectMapEntries.symbolicNames())
        map->add(name, m_scriptedObjectMapEntries.realName(name));
    m_objectMap = std::move(map);
    return m_objectMap.get();
}

// m_scriptedObjectMapEntries is left as it was, so saveObjectMap still leaves out entries that
// match the last merge.
void ObjectMaps::setObjectMap(std::unique_ptr<ObjectMap> map)
{
    m_objectMap = std::move(map);
}

// The file name is set first, so a map not built yet is built from fileName; the file is then
// loaded into the map and the scripted entries merged over it again.
bool ObjectMaps::loadObjectMap(const QString &fileName)
{
    m_config.objectMapFileName = fileName;
    ObjectMap *map = objectMap();
    if (!map->loadFromFile(fileName))
        return false;
    if (const ScriptedObjectMap *scripted = scriptedObjectMap()) {
        QString failure;
        if (!map->loadFromString(scripted->loadLegacyRepresentation(), &failure))
            qCWarning(objectMapTrace).noquote() << "scripted object map not merged:" << failure;
    }
    // Only the current AUT is told here; addToObjectMap is what tells every AUT.
    sendObjectMapToAUT(m_contexts.current()->appid);
    return true;
}

// Looks for the suite in the folder above the test case script's folder, then in the object map
// file's folder, then above the current directory. Example: /s/tst_a/test.js gives /s and the path
// /s/shared/scripts/names.js.
QString ObjectMaps::scriptedObjectMapPath()
{
    if (m_embedded)
        return QString();
    QString directory;
    if (!m_config.testCaseScript.filePath().isEmpty())
        directory = QDir::cleanPath(m_config.testCaseScript.absolutePath() + QStringLiteral("/.."));
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        directory = m_config.objectMapFileName.isEmpty() ? QString()
                                                         : QFileInfo(m_config.objectMapFileName).absolutePath();
        if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
            // Empty when the current directory has been removed.
            const QString current = QDir::currentPath();
            directory = current.isEmpty() ? QString() : QDir::cleanPath(current + QStringLiteral("/.."));
        }
    }
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        warn("Warning, couldn't determine scripted object map path. Testsuite couldn't be located.");
        return QString();
    }
    // The extension is found once from the suite's default language and then reused on every later
    // call, even when the suite folder comes out differently.
    if (m_scriptLanguage.isEmpty()) {
        const TestSuite suite{QDir(directory)};
        const ScriptLanguageInformation *language = ScriptLanguageInformation::forLanguageName(suite.defaultLanguage());
        if (!language) {
            warn("Warning, couldn't determine scripted object map path. Script language couldn't be determined.");
            return QString();
        }
        m_scriptLanguage = language->extension();
    }
    return QDir(directory).absoluteFilePath(QStringLiteral("shared/scripts/names.") + m_scriptLanguage);
}

// Null when the path is empty, the file is missing, the extension names no known language or the
// plugin gives no map; scriptedObjectMap takes ownership.
ScriptedObjectMap *ObjectMaps::createScriptedObjectMap()
{
    const QString path = scriptedObjectMapPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    const ScriptLanguageInformation *language = languageForExtension(m_scriptLanguage);
    if (!language)
        return nullptr;
    ScriptLanguagePlugin plugin(*language);
    ScriptedObjectMap *map = plugin.scriptedObjectMap(path);
    // A language without a scripted object map the runner reads (Python) says nothing.
    if (!map && !plugin.lastErrorMessage().isEmpty())
        qCWarning(objectMapTrace).noquote() << "scripted object map not loaded:" << plugin.lastErrorMessage();
    return map;
}

void ObjectMaps::forgetScriptedObjectMap()
{
    m_scriptedObjectMap.reset();
    // Clearing the flag lets the next scriptedObjectMap() search the suite and read the file
    // again.
    m_scriptedObjectMapTried = false;
}

ScriptedObjectMap *ObjectMaps::scriptedObjectMap()
{
    // A suite without a scripted map is searched once; after that null is returned at once until
    // forgetScriptedObjectMap or clear.
    if (!m_scriptedObjectMap && !m_scriptedObjectMapTried) {
        m_scriptedObjectMapTried = true;
        m_scriptedObjectMap.reset(createScriptedObjectMap());
    }
    return m_scriptedObjectMap.get();
}

void ObjectMaps::sendObjectMapToAUT(int appid)
{
    // -1 stands for no AUT; otherwise the whole map goes out as text, and objectMap() builds it
    // first if needed.
    if (appid == -1)
        return;
    m_connections.send(appid, QStringLiteral("setObjectMap"), {objectMap()->toString()});
}

void ObjectMaps::sendObjectMap(const SharedPtr<ApplicationContext> &context)
{
    if (context)
        sendObjectMapToAUT(context->appid);
}

void ObjectMaps::sendNamingScheme(int appid)
{
    if (appid == -1)
        return;
    m_connections.send(appid, QStringLiteral("namingScheme"), {m_process.namingScheme});
}

void ObjectMaps::sendNamingScheme(const SharedPtr<ApplicationContext> &context)
{
    if (context)
        sendNamingScheme(context->appid);
}

void ObjectMaps::saveObjectMap()
{
    // No map built yet or no file name: nothing was loaded or added, and nothing is written.
    if (!m_objectMap || m_config.objectMapFileName.isEmpty())
        return;
    // What names.js defines stays in names.js: the file gets only the map's own entries.
    ObjectMap own = *m_objectMap;
    // Example: map {a→X, b→Y} and scripted entries {a→X} write only b; had a been changed to Z in
    // the map, a would be written too.
    for (const QString &name : m_scriptedObjectMapEntries.symbolicNames()) {
        if (own.realName(name) == m_scriptedObjectMapEntries.realName(name))
            own.remove(name);
    }
    // An empty result leaves the file on disk as it was rather than emptying it.
    if (own.isEmpty())
        return;
    QString error;
    if (!own.saveToFile(m_config.objectMapFileName, &error))
        qCWarning(objectMapTrace).noquote() << "the object map could not be saved:" << error;
}

// m_scriptedObjectMapEntries and m_scriptLanguage stay; the next objectMap() refills the entries,
// and the cached extension is reused.
void ObjectMaps::clear()
{
    m_objectMap.reset();
    m_scriptedObjectMap.reset();
    m_scriptedObjectMapTried = false;
}

QString ObjectMaps::symbolicNameOf(const QString &realName)
{
    // With the scripted map on, only it is asked: a name that only the object map file has gives
    // an empty answer here.
    if (m_process.useScriptedObjectMap) {
        const ScriptedObjectMap *scripted = scriptedObjectMap();
        return scripted ? scripted->getSymbolicName(realName) : QString();
    }
    return objectMap()->symbolicName(realName);
}

QString ObjectMaps::addToObjectMap(const QString &realName, QString *error)
{
    ObjectMap *map = objectMap();
    const QString existing = map->symbolicName(realName);
    // A real name already mapped keeps its symbolic name, and the AUTs are not told again.
    if (!existing.isEmpty())
        return existing;
    const QString symbolic = newSymbolicName(*map, realName);
    QString problem;
    if (!map->add(symbolic, realName, &problem)) {
        if (error)
            *error = problem;
        return QString();
    }
    // Every registered AUT gets the whole map, so each can resolve the new name at once.
    for (const SharedPtr<ApplicationContext> &context : m_contexts.list())
        sendObjectMapToAUT(context->appid);
    return symbolic;
}

} // namespace Pravik
