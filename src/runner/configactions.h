#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// A configuration action that sets one key of the local server settings: the key and value
// templates take the action's arguments as %1, %2. A value template starting with "=" sets
// the value, one starting with "+" adds it to a comma-separated list.
struct GenericConfigAction
{
    const char *name;
    int argumentCount;
    const char *keyTemplate;
    const char *valueTemplate;
    const char *argumentHelp;
};

// Ended by a row whose name is null.
extern const GenericConfigAction genericConfigActions[];

// The template with every %i (i from 1 to the number of arguments) replaced by the i-th
// argument, in one pass: an argument's own text is never expanded again.
PRAVIK_RUNNER_EXPORT QString expandConfigTemplate(const QString &pattern, const QStringList &arguments);
// The comma list with item added unless it is already one of its pieces.
PRAVIK_RUNNER_EXPORT QString addToCommaList(const QString &list, const QString &item);
// Carries a generic action out on the settings file at path, under its lock. 0, or -1 after
// saying why on standard error.
int applyGenericConfigAction(const GenericConfigAction &action, const QStringList &arguments,
                             const QString &settingsPath);

} // namespace Pravik
