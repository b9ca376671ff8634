#pragma once

#include <QString>

namespace Pravik::Console {

// One line on standard error, prefixed with "pravikrunner: ".
void printError(const QString &message);
// Text on standard output, as UTF-8, exactly as given.
void printOutput(const QString &text);

} // namespace Pravik::Console
