#pragma once

#include "server/serverexport.h"
#include "shared/functioncallresult.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace Pravik {

// Carries out a "config" request on the server settings file: the action's name first,
// then its arguments. Answers true, or a map for the browser-extension actions.
PRAVIK_SERVER_EXPORT FunctionCallResult<QVariant> applyServerConfig(const QString &settingsPath, const QVariantList &args);

} // namespace Pravik
