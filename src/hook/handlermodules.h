#pragma once

namespace Pravik {

class HookContext;

// Every handler module registers itself on the context; see handlermodules.cpp.
void registerAllHandlers(HookContext &context);

} // namespace Pravik
