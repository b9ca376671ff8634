#pragma once

#include <QStringList>

namespace Pravik {

struct ProcessSettings;

// --info <topic>[,<topic>]*: asks the server and prints the answers, one line per item for
// one topic, one JSON document for "all" and lists. The exit code.
int runInfoMode(const QStringList &arguments, const ProcessSettings &process);
// --config <action> <arguments>: changes the local settings files, or has the server change
// its own. The exit code.
int runConfigMode(const QStringList &arguments, const ProcessSettings &process);

} // namespace Pravik
