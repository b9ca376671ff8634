#include "interpreter/scriptlanguageplugin.h"

namespace Pravik {

ScriptLanguagePlugin::ScriptLanguagePlugin(const ScriptLanguageInformation &language)
{
    if (!ScriptLanguageInformation::forLanguageName(language.name()))
        m_lastErrorMessage = QStringLiteral("Unsupported script language: %1").arg(language.name());
}

} // namespace Pravik
