#pragma once

#include "interpreter/interpreterexport.h"
#include "interpreter/scriptlanguageinformation.h"

namespace Pravik {

class EventRecorder;
class ObjectMap;
class ScriptedObjectMap;

// The entry to one script language's runtime support. A plug-in that could not be set up
// says why in lastErrorMessage(); tools then leave that language out.
class PRAVIK_INTERPRETER_EXPORT ScriptLanguagePlugin
{
public:
    explicit ScriptLanguagePlugin(const ScriptLanguageInformation &language);

    QString lastErrorMessage() const { return m_lastErrorMessage; }

    // A recorder writing this language, owned by the caller; null when the plug-in failed.
    // The maps are not owned and may be null.
    EventRecorder *eventRecorder(ObjectMap *objectMap = nullptr, const ScriptedObjectMap *scriptedMap = nullptr);
    // The scripted object map loaded from path, owned by the caller; null, with the reason
    // as lastErrorMessage(), when it cannot be loaded. Null without a reason for Python,
    // whose names module only its scripts read.
    ScriptedObjectMap *scriptedObjectMap(const QString &path);

private:
    QString m_lastErrorMessage;
    bool m_python = false;
};

} // namespace Pravik
