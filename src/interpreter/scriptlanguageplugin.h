#pragma once

#include "interpreter/scriptlanguageinformation.h"

namespace Pravik {

// The entry to one script language's runtime support. A plug-in that could not be set up
// says why in lastErrorMessage(); tools then leave that language out.
class ScriptLanguagePlugin
{
public:
    explicit ScriptLanguagePlugin(const ScriptLanguageInformation &language);

    QString lastErrorMessage() const { return m_lastErrorMessage; }

private:
    QString m_lastErrorMessage;
};

} // namespace Pravik
