#include "hook/handlermodules.h"

#include "hook/hookcontext.h"

namespace Pravik {

// One line per module file: void registerXxxHandlers(HookContext &) in xxxhandlers.cpp.
// Add the declaration and the list entry here and the file to CMakeLists.txt; the module
// contract is in hookcontext.h. Later modules replace earlier registrations of a name.
void registerLifecycleHandlers(HookContext &context);
void registerObjectModelHandlers(HookContext &context);
void registerMemberHandlers(HookContext &context);
void registerEventHandlerHandlers(HookContext &context);
void registerSettingHandlers(HookContext &context);
void registerFindingHandlers(HookContext &context);
void registerInputHandlers(HookContext &context);
void registerCoverageHandlers(HookContext &context);
void registerRecordingHandlers(HookContext &context);
void registerSpyHandlers(HookContext &context);
void registerVideoHandlers(HookContext &context);
void registerTraceHandlers(HookContext &context);

namespace {

using RegisterFunction = void (*)(HookContext &);

const RegisterFunction s_modules[] = {
    registerLifecycleHandlers,
    registerObjectModelHandlers,
    registerMemberHandlers,
    registerEventHandlerHandlers,
    registerSettingHandlers,
    registerFindingHandlers,
    registerInputHandlers,
    registerCoverageHandlers,
    registerRecordingHandlers,
    registerSpyHandlers,
    registerVideoHandlers,
    registerTraceHandlers,
};

} // namespace

void registerAllHandlers(HookContext &context)
{
    for (RegisterFunction registerModule : s_modules)
        registerModule(context);
}

} // namespace Pravik
