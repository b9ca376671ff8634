/*
 * Builds one language's event recorder and scripted object map, each handed to the caller to own.
 * A non-empty lastErrorMessage makes both factories return null, whether the constructor set it or
 * a failed map load did. Python is told apart by its identifier.
 */
#include "interpreter/scriptlanguageplugin.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptedobjectmap.h"

#include <memory>

namespace Pravik {

ScriptLanguagePlugin::ScriptLanguagePlugin(const ScriptLanguageInformation &language)
    : m_python(language.identifier() == QLatin1String("python"))
{
    if (!ScriptLanguageInformation::forLanguageName(language.name()))
        m_lastErrorMessage = QStringLiteral("Unsupported script language: %1").arg(language.name());
}

EventRecorder *ScriptLanguagePlugin::eventRecorder(ObjectMap *objectMap, const ScriptedObjectMap *scriptedMap)
{
    if (!m_lastErrorMessage.isEmpty())
        return nullptr;
    auto *recorder = new EventRecorder;
    recorder->setObjectMap(objectMap);
    recorder->setScriptedObjectMap(scriptedMap);
    recorder->setPython(m_python);
    return recorder;
}

ScriptedObjectMap *ScriptLanguagePlugin::scriptedObjectMap(const QString &path)
{
    // Python's names.py is a module the scripts import; the runner does not read it.
    if (!m_lastErrorMessage.isEmpty() || m_python)
        return nullptr;
    auto map = std::make_unique<ScriptedObjectMap>();
    QString error;
    // The load error replaces lastErrorMessage, so from now on eventRecorder() and
    // scriptedObjectMap() both return null for this plug-in.
    if (!map->loadFromFile(path, &error)) {
        m_lastErrorMessage = error;
        return nullptr;
    }
    // Ownership passes to the caller only after a successful load; on failure the unique_ptr
    // deletes the half-loaded map.
    return map.release();
}

} // namespace Pravik
