#pragma once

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

} // namespace Pravik
