#pragma once

#include "runner/runnerexport.h"

// The whole life of one pravikrunner invocation; returns the process exit code.
extern "C" PRAVIK_RUNNER_EXPORT int runnerMain(int argc, char **argv);
