#pragma once

#include <QString>

namespace Pravik {

// A problem of the hook itself, for whoever runs the application: one line on its standard
// error, "pravikhook: " first. The application runs on.
void writeHookWarning(const QString &text);

} // namespace Pravik
