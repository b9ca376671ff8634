#pragma once

// The whole life of one pravikrunner invocation; returns the process exit code.
extern "C" int runnerMain(int argc, char **argv);
