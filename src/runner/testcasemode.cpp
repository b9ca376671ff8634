// The --testcase driver: checks the command line, configures a Runner and runs the test case
// in this process.

#include "runner/testmodes.h"

#include "interpreter/debugger.h"
#include "interpreter/testinteraction.h"
#include "objectmodel/inspector.h"
#include "platform/consolesignalhandler.h"
#include "platform/runnermessagehandler.h"
#include "platform/runnermessageserver.h"
#include "runner/console.h"
#include "runner/inspectordelegatescope.h"
#include "runner/runner.h"
#include "runner/startedahead.h"
#include "runner/testcaseoptions.h"
#include "testlib/testsuite.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <future>
#include <memory>

#include <unistd.h>

namespace Pravik {

namespace {

// What the runner's message socket asks of the runner of this process; nothing before the
// runner is made or after it has gone.
class TestCaseMessageHandler : public Platform::RunnerMessageHandler
{
public:
    QPointer<Runner> runner;

    void exitRunner() override
    {
        if (runner)
            runner->lifecycle().close();
    }
    void cleanExitRunner() override
    {
        if (runner)
            runner->cleanupClose();
    }
    void breakDebugger() override
    {
        if (Debugger *debugger = Debugger::self())
            debugger->requestPause();
    }
    void endRecording() override
    {
        if (runner)
            runner->recording().end();
    }
};

// The message socket lives for the test case; its handler must not outlive the runner.
class MessageSocketScope
{
public:
    MessageSocketScope()
        : m_server(Platform::registerRunnerMessages())
    {
        if (m_server)
            m_server->setHandler(&m_handler);
    }
    // The socket goes with the test case: a worker's next test case listens at the same path.
    ~MessageSocketScope()
    {
        if (m_server) {
            m_server->setHandler(nullptr);
            delete m_server;
        }
    }
    MessageSocketScope(const MessageSocketScope &) = delete;
    MessageSocketScope &operator=(const MessageSocketScope &) = delete;

    // From now on the messages reach runner, for as long as it lives.
    void serve(Runner &runner) { m_handler.runner = &runner; }

private:
    TestCaseMessageHandler m_handler;
    Platform::RunnerMessageServer *m_server;
};

// A recording is written in the language of --lang, else in that of the suite (suite.conf of
// --suitedir, else the one beside the test case), else in JavaScript.
void chooseRecordingLanguage(const TestCaseOptions &options, const QString &settingsGroup,
                             RunConfiguration *configuration)
{
    if (!options.recordingLanguage.isEmpty()) {
        configuration->recordingLanguage = options.recordingLanguage;
        return;
    }
    QString extension = TestSuite::extensionForLanguage(configuration->recordingLanguage);
    const QDir suiteDirectory(QDir::cleanPath(options.testCaseDirectory + QStringLiteral("/..")));
    if (extension.isEmpty() && QFileInfo(suiteDirectory.filePath(QStringLiteral("suite.conf"))).isFile())
        extension = TestSuite::extensionForLanguage(TestSuite(suiteDirectory, settingsGroup).defaultLanguage());
    if (extension.isEmpty())
        extension = QStringLiteral("js");
    configuration->recordingLanguage = extension;
    configuration->testCaseScript =
        QFileInfo(QDir(options.testCaseDirectory).filePath(QStringLiteral("test.") + extension));
}

} // namespace

int runTestCaseMode(const QStringList &arguments, const ProcessSettings &process)
{
    TestCaseOptions options;
    int exitCode = 0;
    // Started ahead, the runner is set up before its turn and says nothing until then
    // (StartedAhead): each way out before the turn waits for it, so that its words and its
    // report come when its test case's turn does.
    if (!readTestCaseOptions(arguments, &options, &exitCode))
        return StartedAhead::waitForTurn() ? exitCode : 0;
    const auto fail = [&options](const QString &message) {
        if (!StartedAhead::waitForTurn())
            return 0;
        Console::printError(message);
        return options.failureCode;
    };

    MessageSocketScope messageSocket;

    ProcessSettings settings = process;
    settings.hookSubProcesses = options.hookSubProcesses;
    settings.useWhiteList = options.useWhiteList;
    pravik_verbose_debugger = !options.ide;

    // A relative suite directory means the one the user named, not one inside the test case.
    const QString suiteDirectory = options.suiteDirectory.isEmpty()
                                       ? QString()
                                       : QDir::cleanPath(QDir::current().absoluteFilePath(options.suiteDirectory));
    if (!QDir::setCurrent(options.testCaseDirectory))
        return fail(QStringLiteral("Could not change to the test case directory ") + options.testCaseDirectory);

    settings.useWaitFor = options.useWaitFor;
    settings.useScriptedObjectMap = options.useScriptedObjectMap;
    settings.url = options.url;
    settings.namingScheme = options.naming;

    Runner runner(options.reportGenerators, options.aut, options.wrappers, options.testData, options.debug, settings);
    messageSocket.serve(runner);

    if (!suiteDirectory.isEmpty()) {
        QString error;
        if (!runner.readSuiteConf(QDir(suiteDirectory), &error)) {
            if (!StartedAhead::waitForTurn())
                return 0;
            Console::printError(error);
            // A suite run shows this test case by its report alone.
            runner.reportNotRun(QStringLiteral("Errors in suite.conf"), error);
            return runner.results().exitCodeAfterReport(1);
        }
    }

    // The command line over what suite.conf configured, as one value.
    RunConfiguration configuration = runner.configuration();
    QString configurationError;
    if (!configuration.applyTestCaseOptions(options, &configurationError))
        return fail(configurationError);
    if (options.record && configuration.aut.isEmpty()) {
        // A suite that starts its AUT in the script still names it: the recording starts it.
        if (!suiteDirectory.isEmpty())
            configuration.aut = TestSuite(QDir(suiteDirectory), runner.processSettings().settingsGroup).aut();
        if (configuration.aut.isEmpty())
            return fail(QStringLiteral("Recording needs an application: give --aut, or AUT in suite.conf"));
    }
    if (options.record)
        chooseRecordingLanguage(options, runner.processSettings().settingsGroup, &configuration);
    runner.setConfiguration(configuration);

    const InspectorDelegateScope inspectorDelegate(runner, options.record);
    TestInteraction::setInteractive(options.interactive);
    // Until here a runner started ahead gets ready; the test case starts with its turn. Its
    // console signals take their default action while it waits.
    const bool startedAhead = StartedAhead::isWaiting();
    if (!StartedAhead::waitForTurn())
        return 0;
    // A runner that died while this one waited (the previous test case's, killed at its time
    // limit) left its socket behind: cleared beside the test case rather than on its way.
    std::future<QStringList> staleSockets;
    if (startedAhead)
        staleSockets = std::async(std::launch::async, [] {
            return Platform::removeStaleRunnerSockets(QFileInfo(Platform::runnerMessageSocketPath(::getpid())).path());
        });
    // A suite's --timeout sends SIGTERM before it kills: what the test case collected until
    // then is written instead of being lost with the process.
    Platform::ConsoleSignalHandler consoleSignals;
    consoleSignals.setAction(
        [&runner] { runner.interrupted(Platform::ConsoleSignalHandler::s_exitCode); });
    // A script that loops without end never lets the action above run.
    consoleSignals.setImmediateAction(
        [&runner] { runner.requestInterrupt(Platform::ConsoleSignalHandler::s_exitCode); });
    const int code = runner.exec();
    if (runner.results().reportFailed())
        return ResultLog::s_reportNotWrittenExitCode;

    const bool failed = runner.results().hasFailures() && !runner.results().hasSuccessfulRetry();
    if (options.exitCodeOnFailGiven && (code != 0 || failed))
        return options.failureCode;
    return code;
}

} // namespace Pravik
