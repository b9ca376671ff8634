#pragma once

#include <QStringList>

namespace Pravik {

// The drivers of --startapp and --record. Each takes the arguments after its switch and
// returns the exit code.
int runStartAppMode(const QStringList &arguments);
int runRecordMode(const QStringList &arguments);

} // namespace Pravik
