#pragma once

#include "shared/functioncallresult.h"

#include <QVariant>
#include <QVariantList>

namespace Pravik {

class ServerSettings;

// Answers an "info" request: the topic name first, then its arguments. Each answer is a
// string or a list.
FunctionCallResult<QVariant> answerInfo(const ServerSettings &settings, const QVariantList &args);

} // namespace Pravik
