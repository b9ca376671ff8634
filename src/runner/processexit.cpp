/*
 * Ends the process through one replaceable function kept in a function-local static, so every call
 * to exit() reaches whatever replace() installed last, and an empty function restores the default
 * exit.
 */
#include "runner/processexit.h"

#include "platform/exitcleanup.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace Pravik::ProcessExit {
namespace {

void defaultExit(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    Platform::removeExitFiles();
    ::_exit(code);
}

Function &installed()
{
    static Function function = defaultExit;
    return function;
}

} // namespace

void exit(int code)
{
    installed()(code);
}

Function replace(Function function)
{
    Function previous = std::move(installed());
    installed() = function ? std::move(function) : Function(defaultExit);
    return previous;
}

} // namespace Pravik::ProcessExit
