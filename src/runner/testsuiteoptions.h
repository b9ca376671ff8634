#pragma once

#include "runner/runnerexport.h"
#include "runner/runswitches.h"
#include "runner/tracemode.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace Pravik {

// The command line of the test-suite mode after every check has passed.
struct TestSuiteOptions : RunSwitches
{
    QString suiteDirectory;   // absolute, cleaned
    QString resultDirectory;  // absolute, empty when not given
    QStringList reportGenerators; // already pointed at the result directory
    QStringList testCases;    // directory names inside the suite
    QStringList skippedTestCases;
    QStringList tags;
    QStringList testData;
    QStringList environmentVariables; // "key=value"
    QString environmentFile;
    QString recordTestCase;   // empty unless recording
    QString autOverride;      // empty when --aut was not given
    QString applicationLauncher;
    QStringList applicationLauncherArgs;
    QStringList scriptArguments;
    double snoozeFactor = 1.0;
    unsigned timeout = 0;
    unsigned retry = 0;
    quint32 randomSeed = 0;
    bool abortOnFail = false;
    bool interactive = false;
    bool local = false;
    bool useScriptedObjectMap = false;
    bool useWaitFor = false;
    // --video-retain always; on-failure (the default) deletes the videos of passing test cases.
    bool keepPassingVideos = false;
    // --trace; on-failure (the default) deletes the pictures of passing test cases.
    TraceMode trace = TraceMode::OnFailure;
    bool noFailureScreenshots = false;
    bool record = false;
    int jobs = 1;
    QStringList jobDisplays;  // one X display per job; empty: ours for all
    int shardIndex = 0;       // 1..shardCount; shardCount 0: no sharding
    int shardCount = 0;
    QHash<QString, double> shardDurations; // seconds by test case, from --shard-durations
    // Set by --exitCodeOnFail: the code of a failed run and of every later check.
    bool exitCodeOnFailGiven = false;
    int failureCode = -1;
    // What the runner of every test case is told beside its own test case, and what the
    // recording runner is; the option that takes the rest of the line (--aut, --scriptargs)
    // comes apart, for it goes last.
    QStringList forwardedToTestCases;
    QStringList forwardedToRecording;
    QStringList forwardedRest;
};

// Parses and checks the arguments after --testsuite. On a problem prints it on standard
// error, stores the exit code and answers false.
PRAVIK_RUNNER_EXPORT bool readTestSuiteOptions(const QStringList &arguments, TestSuiteOptions *options, int *exitCode);

} // namespace Pravik
