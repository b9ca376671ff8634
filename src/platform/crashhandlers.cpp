#include "platform/crashhandlers.h"

namespace Pravik::Platform {

void installCrashHandlers()
{
}

void removeCrashHandlers()
{
}

} // namespace Pravik::Platform
