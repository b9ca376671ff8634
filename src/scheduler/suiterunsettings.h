#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Pravik {

// What a suite run is given, as one value: the server, the test cases and how they run, and
// what every test case's runner is told beside its own test case.
struct SuiteRunSettings
{
    QString serverHost = QStringLiteral("127.0.0.1");
    quint16 serverPort = 4322;
    // Empty: all test cases; then the suite's skips and tags filter them.
    QStringList testCases;
    unsigned timeoutSeconds = 0; // 0: no limit
    // The first failing test case ends the run; the rest are recorded as skipped.
    bool abortOnFail = false;
    unsigned retry = 0; // how often a failing test case runs again
    quint32 randomSeed = 0; // non-zero shuffles the order
    // "NAME=value" entries each runner passes on to its AUTs (--envvar).
    QStringList environmentEntries;
    // The runners talk to the user on our terminal: one at a time, reading our standard input.
    bool interactive = false;
    // Options every runner gets after the ones naming its test case and report.
    QStringList forwardedArguments;
    // The option that takes every word after it (--aut, --scriptargs): always last.
    QStringList trailingArguments;
    // How many test cases run at once. Their results, progress lines and reports come in the
    // order of a run of one at a time.
    int jobs = 1;
    // One X display for each job: the test cases that job runs get DISPLAY set to it, for
    // their runner and (through --envvar) their AUTs. Empty: everything keeps ours.
    QStringList jobDisplays;
    // Where a run keeps its test cases' reports while it merges them; empty: the temporary folder.
    QString scratchDirectory;
    // Empty: the installation's bin/pravikrunner.
    QString runnerProgram;
    // How long a stopped test case may take to end after TERM before it is killed.
    int killGracePeriodMs = 10000;
    // Where progress lines and the random seed go; standard error when empty.
    std::function<void(const QString &line)> progressOutput;
    // Called once, when the first attempt ends in ERROR: a cause that concerns every test
    // case (is the server there?) is looked for and said once, not with each of them.
    std::function<void()> onFirstError;
};

struct SuiteRunStatus
{
    // The application was asked to exit during the run (a console signal): the running test
    // cases were stopped and the run ended with what it had collected.
    bool interrupted = false;
    int interruptCode = 0; // the exit code the application was asked for
};

} // namespace Pravik
