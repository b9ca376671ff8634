#pragma once

#include "runner/runnerexport.h"

#include "interpreter/applicationcontext.h"
#include "objectmodel/objectmap.h"
#include "shared/sharedptr.h"

#include <QString>

#include <memory>

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class ScriptedObjectMap;
struct ProcessSettings;
struct RunConfiguration;

// The object maps of a run: the object map file merged with the suite's scripted object map
// (shared/scripts/names.<language>), the names scripts ask for, and what the AUTs are told of
// them (the map and the naming scheme).
class PRAVIK_RUNNER_EXPORT ObjectMaps
{
public:
    // An embedded runner has no suite, so it never looks for a scripted object map. Everything
    // given outlives the service.
    ObjectMaps(RunConfiguration &config, const ProcessSettings &process, bool embedded, AutConnections &connections,
               const ApplicationContexts &contexts);
    ~ObjectMaps();
    ObjectMaps(const ObjectMaps &) = delete;
    ObjectMaps &operator=(const ObjectMaps &) = delete;

    // The object map file merged with the scripted object map; made on first use.
    ObjectMap *objectMap();
    void setObjectMap(std::unique_ptr<ObjectMap> map);
    // Reads fileName as the run's object map file and tells the current AUT; false when it
    // cannot be read.
    bool loadObjectMap(const QString &fileName);
    // Writes the map's own entries to the object-map file; what names.js defines stays out,
    // and a map with no entries of its own writes nothing.
    void saveObjectMap();
    // Drops both maps, so that the next use reads the files again.
    void clear();

    // The suite's scripted object map; null when the suite has none. Loaded on first use.
    ScriptedObjectMap *scriptedObjectMap();
    // Whether it is loaded, without trying to load it.
    bool hasScriptedObjectMap() const { return static_cast<bool>(m_scriptedObjectMap); }
    // Drops the loaded map, so that the next use reads the suite's file again.
    void forgetScriptedObjectMap();
    // Empty, after a warning, when the suite or its script language cannot be found.
    QString scriptedObjectMapPath();
    // The extension of the suite's script language ("js"); empty until known.
    QString scriptLanguage() const { return m_scriptLanguage; }

    // From the scripted object map when the run uses one, else from the object map.
    QString symbolicNameOf(const QString &realName);
    // Into the object map under a new symbolic name (or the one it has); every AUT hears of it
    // at once. Empty with *error set when it cannot.
    QString addToObjectMap(const QString &realName, QString *error);

    // Nothing is sent for appid -1.
    void sendObjectMapToAUT(int appid);
    // What a newly registered AUT needs before it can find objects by symbolic name.
    void sendObjectMap(const SharedPtr<ApplicationContext> &context);
    void sendNamingScheme(int appid);
    void sendNamingScheme(const SharedPtr<ApplicationContext> &context);

private:
    // A newly loaded scripted object map, owned by the caller; null when there is none.
    ScriptedObjectMap *createScriptedObjectMap();

    RunConfiguration &m_config;
    const ProcessSettings &m_process;
    const bool m_embedded;
    AutConnections &m_connections;
    const ApplicationContexts &m_contexts;

    std::unique_ptr<ObjectMap> m_objectMap;
    std::unique_ptr<ScriptedObjectMap> m_scriptedObjectMap;
    // The entries merged in from the scripted object map, so that saving leaves them out.
    ObjectMap m_scriptedObjectMapEntries;
    // Set once loading the scripted object map was tried, so that a suite without one is
    // not searched again on every attempt of a wait.
    bool m_scriptedObjectMapTried = false;
    QString m_scriptLanguage;
};

} // namespace Pravik
