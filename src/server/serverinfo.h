#pragma once

#include "server/serverexport.h"
#include "shared/functioncallresult.h"

#include <QVariant>
#include <QVariantList>

namespace Pravik {

class ServerSettings;

// Answers an "info" request: the topic name first, then its arguments. Each answer is a
// string or a list.
PRAVIK_SERVER_EXPORT FunctionCallResult<QVariant> answerInfo(const ServerSettings &settings, const QVariantList &args);

} // namespace Pravik
