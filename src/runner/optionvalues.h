#pragma once

#include "runner/runnerexport.h"
#include "runner/tracemode.h"
#include "shared/getopt.h"

#include <QString>

namespace Pravik {

// Checks of the numeric options the test modes share. Each answers the message to print
// (without the program prefix), empty when the text was valid and stored.
PRAVIK_RUNNER_EXPORT QString readExitCodeOnFail(const QString &text, int *code);
// --exitCodeOnFail of a parsed command line: stores the code and sets *given when the option
// is there; prints the message and answers false when its value is invalid.
bool takeExitCodeOnFail(const GetOpt &parser, const QString &text, int *code, bool *given);
PRAVIK_RUNNER_EXPORT QString readSnoozeFactor(const QString &text, double *factor);
PRAVIK_RUNNER_EXPORT QString readTimeout(const QString &text, unsigned *seconds);
PRAVIK_RUNNER_EXPORT QString readRetryCount(const QString &text, unsigned *count);
// "on-failure" (videos of passing test cases are deleted) or "always".
PRAVIK_RUNNER_EXPORT QString readVideoRetention(const QString &text, bool *keepPassing);
// "off", "on" or "on-failure" (the pictures of passing test cases are deleted).
PRAVIK_RUNNER_EXPORT QString readTraceMode(const QString &text, TraceMode *mode);
// The word of --trace for mode.
PRAVIK_RUNNER_EXPORT QString traceModeName(TraceMode mode);
// Seed 0 asks for a seed from the clock.
PRAVIK_RUNNER_EXPORT QString readRandomSeed(const QString &text, quint32 *seed);
// "auto" is the number of processors.
PRAVIK_RUNNER_EXPORT QString readJobs(const QString &text, int *jobs);

// One of the checks above for option name of a parsed command line, run only when the option
// is there: its message, empty when the value is valid and stored or the option is absent.
template<typename Value>
QString readGivenOption(const GetOpt &parser, const char *name, const QString &text,
                        QString (*read)(const QString &, Value *), Value *value)
{
    return parser.isSet(QString::fromLatin1(name)) ? read(text, value) : QString();
}

} // namespace Pravik
