#pragma once

#include <QString>

namespace Pravik {

// The text of "pravikrunner --help", ending with a line break.
QString usageText();

} // namespace Pravik
