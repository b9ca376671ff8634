#include "runner/runnermain.h"

#include "logging/categoryformatter.h"
#include "logging/consolewriter.h"
#include "logging/logger.h"
#include "platform/crashhandlers.h"
#include "runner/appinspector.h"
#include "runner/configurationmodes.h"
#include "runner/console.h"
#include "runner/globaloptions.h"
#include "runner/interactivemodes.h"
#include "runner/processbaseline.h"
#include "runner/querymodes.h"
#include "runner/startedahead.h"
#include "runner/testmodes.h"
#include "runner/usage.h"
#include "scheduler/workerchannel.h"
#include "shared/getopt.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(startupTrace, "pravik.runner.startup")

using ModeDriver = int (*)(const QStringList &arguments, const ProcessSettings &process);

struct Mode
{
    const char *name;
    ModeDriver driver; // null: not built into this version yet
};

// The mode switches, registered after the global options. Parsing stops at the first one,
// so everything after it belongs to that mode.
const Mode s_modes[] = {
    {"capabilities", &runCapabilitiesMode},
    {"config", &runConfigMode},
    {"help", &runHelpMode},
    {"info", &runInfoMode},
    {"inspect", &runInspectMode},
    {"merge-reports", &runMergeReportsMode},
    {"record", &runRecordMode},
    {"scriptLanguages", &runScriptLanguagesMode},
    {"startapp", &runStartAppMode},
    {"testcase", &runTestCaseMode},
    {"testsuite", &runTestSuiteMode},
    {"toolsVersion", &runToolsVersionMode},
    {"version", &runVersionMode},
};
constexpr int s_modeCount = sizeof(s_modes) / sizeof(s_modes[0]);

// Installs the crash handlers for the lifetime of runnerMain unless the user turned them off.
class CrashHandlerScope
{
public:
    CrashHandlerScope()
    {
        const QByteArray setting = qgetenv("PRAVIK_NO_CRASHHANDLER");
        m_installed = setting.isEmpty() || setting == "0";
        if (m_installed)
            Platform::installCrashHandlers();
    }
    ~CrashHandlerScope()
    {
        if (m_installed)
            Platform::removeCrashHandlers();
    }
    CrashHandlerScope(const CrashHandlerScope &) = delete;
    CrashHandlerScope &operator=(const CrashHandlerScope &) = delete;

private:
    bool m_installed = false;
};

int dispatch(const GetOpt &parser, const bool (&seen)[s_modeCount], const ProcessSettings &process,
             bool *ranTestCase)
{
    for (int i = 0; i < s_modeCount; ++i) {
        if (!seen[i])
            continue;
        const Mode &mode = s_modes[i];
        *ranTestCase = mode.driver == &runTestCaseMode;
        // The test-case driver sets its runner up before it waits for its turn.
        if (mode.driver != &runTestCaseMode && !StartedAhead::waitForTurn())
            return 0;
        if (!mode.driver) {
            Console::printError(QStringLiteral("--%1 is not available yet").arg(QLatin1String(mode.name)));
            return -1;
        }
        return mode.driver(parser.remainingArguments(), process);
    }
    if (!StartedAhead::waitForTurn())
        return 0;
    Console::printError(QStringLiteral("Unknown mode"));
    Console::printOutput(usageText());
    return -1;
}

// One command line: its options, then its mode. ranTestCase tells whether it was a test case.
int runOnce(GetOpt &parser, bool *ranTestCase)
{
    *ranTestCase = false;

    GlobalOptions globalOptions;
    globalOptions.addTo(parser);
    bool seen[s_modeCount] = {};
    for (int i = 0; i < s_modeCount; ++i)
        parser.addSwitch(QLatin1String(s_modes[i].name), &seen[i]);

    if (!parser.parse(true))
        return StartedAhead::waitForTurn() ? -1 : 0;

    // Fixed for the whole process: every driver hands it to the runner it makes.
    ProcessSettings process;
    if (const int code = globalOptions.read(parser, &process))
        return StartedAhead::waitForTurn() ? code : 0;

    return dispatch(parser, seen, process, ranTestCase);
}

// A worker runs its first test case from its command line, then each one the suite run hands
// it, in the process as it was before the first (ProcessBaseline). It says how each ended and
// waits for the next; it ends at the end of its input, and after a test case that left
// something behind that cannot be put back (then it exits with the test case's code, as a
// runner that is no worker does).
int serveAsWorker(int channel, int argc, char **argv)
{
    ProcessBaseline baseline;
    bool ranTestCase = false;
    GetOpt first(argc, argv);
    int code = runOnce(first, &ranTestCase);
    for (;;) {
        const bool sound = baseline.restore();
        if (!ranTestCase || StartedAhead::wasCalledOff() || !sound)
            return code;
        // What the test case wrote goes out before its end is told.
        std::fflush(stdout);
        std::fflush(stderr);
        if (!writeWorkerFrame(channel, encodeWorkerEnd(code)))
            return code;
        QByteArray request;
        if (!readWorkerFrame(STDIN_FILENO, &request))
            return 0;
        const QStringList arguments = decodeWorkerRequest(request);
        qCDebug(startupTrace, "Worker took the test case of: %s", qUtf8Printable(arguments.join(QLatin1Char(' '))));
        GetOpt parser(arguments);
        code = runOnce(parser, &ranTestCase);
    }
}

} // namespace

} // namespace Pravik

int runnerMain(int argc, char **argv)
{
    using namespace Pravik;

    // Taken before the crash watcher starts, so that no child of ours inherits the channel.
    const int workerChannel = takeWorkerChannel();
    const CrashHandlerScope crashHandlers;
    // Under a file size limit (ulimit -f) a report that grows past it would end the process
    // without a word; ignored, the write fails with EFBIG, which the run reports.
    std::signal(SIGXFSZ, SIG_IGN);
    Logger logger;
    int appArgc = argc;
    QCoreApplication app(appArgc, argv);
    Logger::setLevel(QtWarningMsg);
    logger.addWriter(new Logging::ConsoleWriter<Logging::CategoryFormatter>(stderr));
    // Loaded, with its crash watcher and Qt: a runner started ahead of its turn goes on
    // quietly until its test case's set-up is done, and waits there.
    StartedAhead::begin();
    qCDebug(startupTrace, "Runner started with commandline arguments: %s",
            qUtf8Printable(QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))));

    if (workerChannel < 0) {
        GetOpt parser(argc, argv);
        bool ranTestCase = false;
        return runOnce(parser, &ranTestCase);
    }
    return serveAsWorker(workerChannel, argc, argv);
}