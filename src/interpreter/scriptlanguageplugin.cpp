#include "interpreter/scriptlanguageplugin.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptedobjectmap.h"

#include <memory>

namespace Pravik {

ScriptLanguagePlugin::ScriptLanguagePlugin(const ScriptLanguageInformation &language)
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
    return recorder;
}

ScriptedObjectMap *ScriptLanguagePlugin::scriptedObjectMap(const QString &path)
{
    if (!m_lastErrorMessage.isEmpty())
        return nullptr;
    auto map = std::make_unique<ScriptedObjectMap>();
    QString error;
    if (!map->loadFromFile(path, &error)) {
        m_lastErrorMessage = error;
        return nullptr;
    }
    return map.release();
}

} // namespace Pravik
