#pragma once

#include <QStringList>

namespace Pravik {

struct ProcessSettings;

// The drivers of --startapp and --record. Each takes the arguments after its switch and
// returns the exit code.
int runStartAppMode(const QStringList &arguments, const ProcessSettings &process);
int runRecordMode(const QStringList &arguments, const ProcessSettings &process);

} // namespace Pravik
