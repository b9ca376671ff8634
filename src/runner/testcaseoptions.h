#pragma once

#include "runner/runnerexport.h"
#include "runner/runswitches.h"
#include "runner/tracemode.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// The command line of the test-case mode after every check has passed.
struct TestCaseOptions : RunSwitches
{
    QString testCaseDirectory; // absolute, cleaned; created when recording
    QString scriptPath;        // absolute; when recording without --lang the Runner's language decides
    QString scriptLanguage;    // name of the script's language; empty when not known yet
    QString resultDirectory;   // as given
    QStringList reportGenerators; // already pointed at the result directory
    QString aut;               // --aut tokens joined with blanks
    QStringList wrappers;
    QStringList testData;
    QStringList environmentVariables;
    QString environmentFile;
    QString cwd;
    QString objectMap;         // null when --objectmap was not given
    QString suiteDirectory;
    QString url;
    int naming = 0;
    int suiteVersion = -1;     // -1 when not given or not a number
    QString recordingLanguage; // --lang
    QString applicationLauncher;
    QStringList applicationLauncherArgs;
    QStringList scriptArguments;
    QStringList tags;
    QStringList scenarioIndices;
    double snoozeFactor = 1.0;
    unsigned retry = 0;
    bool debug = false;
    bool disableTimeSync = false;
    bool explicitAutStart = false;
    bool hookSubProcesses = false;
    bool ide = false;
    bool ideHighlight = false;
    bool interactive = false;
    bool record = false;
    bool useWhiteList = false;
    bool useScriptedObjectMap = false;
    bool useWaitFor = false;
    // --video-retain always; on-failure (the default) deletes the videos of passing test cases.
    bool keepPassingVideos = false;
    // --trace; on-failure (the default) deletes the pictures of passing test cases.
    TraceMode trace = TraceMode::OnFailure;
    bool noFailureScreenshots = false;
    bool exitCodeOnFailGiven = false;
    int failureCode = -1;
};

// Parses and checks the arguments after --testcase and finds the test script. On a problem
// prints it on standard error, stores the exit code and answers false.
PRAVIK_RUNNER_EXPORT bool readTestCaseOptions(const QStringList &arguments, TestCaseOptions *options, int *exitCode);

} // namespace Pravik
