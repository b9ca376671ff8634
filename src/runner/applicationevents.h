#pragma once

#include "runner/autaddress.h"

#include <QString>

namespace Pravik {

// The life events of an AUT as the interactive modes announce them to the program on the
// other end of their standard output, one line each: "application <event>: host:port appid".
void printApplicationEvent(const QString &event, const AutAddress &address);

} // namespace Pravik
