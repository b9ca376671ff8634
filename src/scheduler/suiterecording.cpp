/*
 * Runs one test case of the suite in a child pravikrunner started with --record and our standard
 * input forwarded, so the user drives it directly, and turns how that child ended into an exit
 * code.
 */
#include "scheduler/suiterecording.h"

#include "scheduler/childarguments.h"
#include "scheduler/childprocess.h"
#include "testlib/testsuite.h"

namespace Pravik {

int recordTestCase(const TestSuite &suite, const QString &testCaseName, const SuiteRunSettings &settings)
{
    ChildProcess::Launch launch;
    launch.program = runnerProgram(settings);
    launch.arguments = testCaseRunnerArguments(suite, settings, testCaseName, settings.environmentEntries);
    // --record comes after the arguments naming the test case and before the forwarded and
    // trailing ones, because the trailing option takes every word after it and must stay last.
    launch.arguments << QStringLiteral("--record");
    // No --lang is passed when the suite's default language has no extension.
    const QString extension = TestSuite::extensionForLanguage(suite.defaultLanguage());
    if (!extension.isEmpty())
        launch.arguments << QStringLiteral("--lang") << extension;
    launch.arguments << settings.forwardedArguments << settings.trailingArguments;
    launch.workingDirectory = suite.directory().path();
    launch.killGracePeriodMs = settings.killGracePeriodMs;
    launch.forwardInput = true;

    ChildProcess child;
    child.setLaunch(std::move(launch));
    const ChildProcess::Outcome outcome = child.run();
    // Finished answers the child's own exit code and Interrupted the code the application was
    // asked to exit with; every other end answers -1.
    switch (outcome.end) {
    case ChildProcess::End::Finished:
        return outcome.exitCode;
    case ChildProcess::End::Interrupted:
        return outcome.interruptCode;
    case ChildProcess::End::FailedToStart:
        writeProgress(settings, QStringLiteral("pravikrunner: Could not start %1: %2")
                                    .arg(runnerProgram(settings), outcome.error));
        return -1;
    case ChildProcess::End::Crashed:
        // For a crash the outcome's exit code is read as the signal that ended the child.
        writeProgress(settings, QStringLiteral("pravikrunner: the recording pravikrunner was ended by %1")
                                    .arg(signalName(outcome.exitCode)));
        return -1;
    case ChildProcess::End::TimedOut:
    // A timeout or cancellation prints nothing and falls through to the -1 below.
    case ChildProcess::End::Cancelled:
        break;
    }
    return -1;
}

} // namespace Pravik
