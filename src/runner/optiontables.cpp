/*
 * Builds the option table of each runner mode, plus the conversions a suite run uses to pass some
 * of its options on. Each table function builds its table once, in a function-local static, on its
 * first call and hands out a reference to it. The order of the rows sets both the usage text and
 * the order of the forwarded arguments. The functions in the anonymous namespace serve as the
 * forwardAs of suite rows. forwardedOptions calls them instead of writing --name value, and each
 * returns the whole argument list for its row, or nothing when the runners should keep their own
 * default.
 */
#include "runner/optiontables.h"

#include "runner/autoverride.h"
#include "runner/optionvalues.h"

#include <QDir>

namespace Pravik {

namespace {

// The runners of the test cases run in the suite directory: the result directory goes to
// them as the absolute path it names here.
QStringList absoluteResultDirectory(const TestSuiteArguments &given)
{
    // An empty field means the option was not given, so nothing is passed on and each runner keeps
    // its own default directory.
    if (given.resultDir.isEmpty())
        return {};
    // The path is resolved against the current directory of this process; cleanPath removes dot
    // segments, so "out/../res" given in /work becomes /work/res.
    return {QStringLiteral("--resultdir"), QDir::cleanPath(QDir::current().absoluteFilePath(given.resultDir))};
}

// The checked factor, and nothing for the default.
QStringList snoozeFactor(const TestSuiteArguments &given)
{
    // Starts at the default, so an unreadable factor or an explicit 1.0 are both dropped below.
    double factor = 1.0;
    // Invalid text forwards nothing rather than a bad value; for example "1" and "1.0" are both
    // left out, while "2.50" goes on as 2.5.
    if (given.snoozeFactor.isEmpty() || !readSnoozeFactor(given.snoozeFactor, &factor).isEmpty() || factor == 1.0)
        return {};
    // Seventeen significant digits in 'g' format give back exactly the double that was read; 0.1
    // is written as 0.10000000000000001.
    return {QStringLiteral("--snoozeFactor"), QString::number(factor, 'g', 17)};
}

// Capture comes with its retention always, so that the default holds in every runner.
QStringList videoCapture(const TestSuiteArguments &given)
{
    if (!given.videoCapture)
        return {};
    // Stays false, meaning on-failure, when no retention was given or when readVideoRetention
    // refuses the text and leaves it unchanged.
    bool keepPassing = false;
    if (!given.videoRetain.isEmpty())
        readVideoRetention(given.videoRetain, &keepPassing);
    // Only the two words readVideoRetention accepts are written, so the runner can always read the
    // value back.
    return {QStringLiteral("--enable-video-capture"), QStringLiteral("--video-retain"),
            keepPassing ? QStringLiteral("always") : QStringLiteral("on-failure")};
}

// The checked value; the runners' default is the suite's.
QStringList traceMode(const TestSuiteArguments &given)
{
    // The default is only a placeholder here; when the text is empty or invalid, the function
    // returns before the mode is used.
    TraceMode mode = TraceMode::OnFailure;
    if (given.trace.isEmpty() || !readTraceMode(given.trace, &mode).isEmpty())
        return {};
    // The mode goes back through traceModeName, so the runner receives the same word that
    // readTraceMode matched.
    return {QStringLiteral("--trace"), traceModeName(mode)};
}

// Pictures come with coverage: the one switch is enough.
QStringList uiCoverage(const TestSuiteArguments &given)
{
    // --ui-coverage-images alone also sends the enabling switch; that row is ToBoth with no
    // forwardAs, so it forwards its own switch when set.
    if (!given.uiCoverage && !given.uiCoverageImages)
        return {};
    return {QStringLiteral("--enable-ui-coverage")};
}

QStringList autOverride(const TestSuiteArguments &given)
{
    // An empty word list means --aut was not given, and nothing is forwarded for it.
    if (given.aut.isEmpty())
        return {};
    return {QStringLiteral("--aut"), autOverrideText(given.aut)};
}

} // namespace

const OptionTable<TestSuiteArguments> &testSuiteOptionTable()
{
    using V = TestSuiteArguments;
    // Rows with an empty usage string add no lines, because optionUsage skips empty parts. Their
    // option appears in the line of an earlier row, as skip-testcase does inside the testcase
    // line. The aut and scriptargs rows are Rest rows: forwardedOptions returns them only when
    // called with rest set, so a caller can put them after all other forwarded options.
    static const OptionTable<V> table{
        argument<V>("testsuite", &V::suite, "--testsuite <test-suite-directory>"),
        flagOption<V>("interactive", &V::interactive, "[--interactive]", ToTestCases),
        flagOption<V>("abortOnFail", &V::abortOnFail, "[--abortOnFail]"),
        flagOption<V>("local", &V::local, "[--local]"),
        valueOption<V>("resultdir", &V::resultDir, "[--resultdir <result-directory>]", ToTestCases,
                       &absoluteResultDirectory),
        listOption<V>("reportgen", &V::reportGen, "[--reportgen <report-generator[,filename|dir]>]"),
        listOption<V>("testcase", &V::testCase, "[--testcase|--skip-testcase <test-case-directory>]*"),
        listOption<V>("skip-testcase", &V::skipTestCase, ""),
        valueOption<V>("webbrowser", &V::webBrowser, "[--webbrowser <browser>]"),
        valueOption<V>("webbrowserargs", &V::webBrowserArgs, "[--webbrowserargs <args>]"),
        valueOption<V>("applauncher", &V::appLauncher, "[--applauncher <launcher>]"),
        valueOption<V>("launcherargs", &V::launcherArgs, "[--launcherargs <args>]"),
        valueOption<V>("device", &V::device, "[--device <device>]"),
        valueOption<V>("envvars", &V::envVars, "[--envvars <filename>]"),
        listOption<V>("envvar", &V::envVar, "[--envvar <key=value>]*"),
        valueOption<V>("snoozeFactor", &V::snoozeFactor, "[--snoozeFactor <factor>]", ToTestCases,
                       &snoozeFactor),
        valueOption<V>("exitCodeOnFail", &V::exitCodeOnFail, "[--exitCodeOnFail <exit-code>]"),
        valueOption<V>("timeout", &V::timeout, "[--timeout <secs>]"),
        valueOption<V>("retry", &V::retry, "[--retry <number>]"),
        optionalValueOption<V>("random", &V::random, "0", "[--random [<sequence-number>]]"),
        flagOption<V>("enable-video-capture", &V::videoCapture,
                      "[--enable-video-capture [--video-retain on-failure|always]]", ToBoth, &videoCapture),
        valueOption<V>("video-retain", &V::videoRetain, ""),
        valueOption<V>("trace", &V::trace, "[--trace off|on|on-failure]", ToTestCases, &traceMode),
        flagOption<V>("no-failure-screenshots", &V::noFailureScreenshots, "[--no-failure-screenshots]",
                      ToTestCases),
        flagOption<V>("enable-ui-coverage", &V::uiCoverage, "[--enable-ui-coverage [--ui-coverage-images]]",
                      ToBoth, &uiCoverage),
        flagOption<V>("ui-coverage-images", &V::uiCoverageImages, "", ToBoth),
        valueOption<V>("jobs", &V::jobs, "[--jobs <number>|auto]"),
        valueOption<V>("displays", &V::displays, "[--displays <display>[,<display>]*]"),
        valueOption<V>("shard", &V::shard, "[--shard <index>/<count> [--shard-durations <json-report>]]"),
        valueOption<V>("shard-durations", &V::shardDurations, ""),
        restOption<V>("aut", &V::aut, "[--aut <aut> <arg>*|-- <scriptarg>*]", ToBoth, &autOverride),
        restOption<V>("scriptargs", &V::scriptArgs, "", ToBoth),
        listOption<V>("tags", &V::tags, "[--tags <tags>]*"),
        // The recording of a test case; the usage text shows it as a mode of its own.
        valueOption<V>("record", &V::record, ""),
        listOption<V>("testdata", &V::testData, "", ToRecording),
        flagOption<V>("disableEventCompression", &V::disableEventCompression, "", ToRecording),
        flagOption<V>("disableTimeSync", &V::disableTimeSync, ""),
        flagOption<V>("useScriptedObjectMap", &V::useScriptedObjectMap, "", ToRecording),
        flagOption<V>("useWaitFor", &V::useWaitFor, "", ToRecording),
    };
    // Being a function-local static, the table stays alive until the program ends, so the returned
    // reference never dangles.
    return table;
}

const OptionTable<TestCaseArguments> &testCaseOptionTable()
{
    using V = TestCaseArguments;
    // No row here sets a forwarding target, so forwardedOptions returns nothing for this table.
    // The rows after scriptargs have empty usage strings, so they are parsed but never shown.
    static const OptionTable<V> table{
        argument<V>("testCase", &V::testCase, "--testcase <test-case-directory>"),
        flagOption<V>("record", &V::record, "[--record [--testdata <testdata>]*|--debug"),
        listOption<V>("testdata", &V::testData, ""),
        flagOption<V>("debug", &V::debug, ""),
        flagOption<V>("explicitAutStart", &V::explicitAutStart, "[--explicitAutStart]"),
        valueOption<V>("suiteVersion", &V::suiteVersion, "[--suiteVersion <version>]"),
        valueOption<V>("lang", &V::lang, "[--lang <language>]]"),
        flagOption<V>("disableEventCompression", &V::disableEventCompression, "[--disableEventCompression]"),
        flagOption<V>("disableTimeSync", &V::disableTimeSync, "[--disableTimeSync]"),
        flagOption<V>("interactive", &V::interactive, "[--interactive]"),
        flagOption<V>("useWaitFor", &V::useWaitFor, "[--useWaitFor]"),
        flagOption<V>("useScriptedObjectMap", &V::useScriptedObjectMap, "[--useScriptedObjectMap]"),
        valueOption<V>("snoozeFactor", &V::snoozeFactor, "[--snoozeFactor <factor>]"),
        listOption<V>("reportgen", &V::reportGen, "[--reportgen <report-generator[,filename|dir]>]"),
        valueOption<V>("resultdir", &V::resultDir, "[--resultdir <result-directory>]"),
        listOption<V>("wrapper", &V::wrapper, "[--wrapper <wrapper>]*"),
        valueOption<V>("envvars", &V::envVars, "[--envvars <filename>]"),
        listOption<V>("envvar", &V::envVar, "[--envvar <key=value>]*"),
        valueOption<V>("cwd", &V::cwd, "[--cwd [@app|@server|<path>]"),
        valueOption<V>("objectmap", &V::objectMap, "[--objectmap <filename>]"),
        flagOption<V>("hook-subprocesses", &V::hookSubProcesses, "[--hook-subprocesses]"),
        valueOption<V>("webbrowser", &V::webBrowser, "[--webbrowser <browser>]"),
        valueOption<V>("webbrowserargs", &V::webBrowserArgs, "[--webbrowserargs <args>]"),
        valueOption<V>("applauncher", &V::appLauncher, "[--applauncher <launcher>]"),
        valueOption<V>("launcherargs", &V::launcherArgs, "[--launcherargs <args>]"),
        valueOption<V>("device", &V::device, "[--device <device>]"),
        valueOption<V>("exitCodeOnFail", &V::exitCodeOnFail, "[--exitCodeOnFail <exit-code>]"),
        flagOption<V>("enable-video-capture", &V::videoCapture,
                      "[--enable-video-capture [--video-retain on-failure|always]]"),
        valueOption<V>("video-retain", &V::videoRetain, ""),
        valueOption<V>("trace", &V::trace, "[--trace off|on|on-failure]"),
        flagOption<V>("no-failure-screenshots", &V::noFailureScreenshots, "[--no-failure-screenshots]"),
        flagOption<V>("enable-ui-coverage", &V::uiCoverage, "[--enable-ui-coverage [--ui-coverage-images]]"),
        flagOption<V>("ui-coverage-images", &V::uiCoverageImages, ""),
        restOption<V>("aut", &V::aut, "[--aut <aut> <arg>*]"),
        listOption<V>("tags", &V::tags, "[--tags <tags>]*"),
        restOption<V>("scriptargs", &V::scriptArgs, "[--scriptargs <scriptarg>*]"),
        // Set by the suite's runner and by tools, not by hand.
        valueOption<V>("retry", &V::retry, ""),
        valueOption<V>("naming", &V::naming, ""),
        valueOption<V>("suitedir", &V::suiteDir, ""),
        valueOption<V>("url", &V::url, ""),
        listOption<V>("scenario-by-index", &V::scenarioByIndex, ""),
        flagOption<V>("ide", &V::ide, ""),
        flagOption<V>("ide_hl", &V::ideHighlight, ""),
        flagOption<V>("use-whitelist", &V::useWhiteList, ""),
    };
    return table;
}

// Several options share a line of the usage text here; the first of them carries it.
const OptionTable<RecordArguments> &recordOptionTable()
{
    using V = RecordArguments;
    // This table has no argument row, so the record mode takes no positional argument.
    static const OptionTable<V> table{
        valueOption<V>("outfile", &V::outFile, "--outfile <recording.xml>"),
        listOption<V>("autid", &V::autIds,
                      "(--autid <application-id>|--aut runningaut://<host>[:<port>]/<application-id>)*"),
        listOption<V>("aut", &V::autUris, ""),
        valueOption<V>("objectmap", &V::objectMap,
                       "[--objectmap <filename>] [--suitedir <test-suite-directory>] [--lang <language>]"),
        valueOption<V>("suitedir", &V::suiteDir, ""),
        valueOption<V>("lang", &V::lang, ""),
        listOption<V>("testdata", &V::testData, "[--testdata <testdata>]* [--recordStart] [--disableEventCompression]"),
        flagOption<V>("recordStart", &V::recordStart, ""),
        flagOption<V>("disableEventCompression", &V::disableEventCompression, ""),
        flagOption<V>("useWaitFor", &V::useWaitFor, "[--useWaitFor] [--useScriptedObjectMap]"),
        flagOption<V>("useScriptedObjectMap", &V::useScriptedObjectMap, ""),
        flagOption<V>("disableTimeSync", &V::disableTimeSync, ""),
    };
    return table;
}

const OptionTable<StartAppArguments> &startAppOptionTable()
{
    using V = StartAppArguments;
    // Here aut is a Rest row and takes every following word. The rows from webbrowser on have
    // empty usage strings, and no other line mentions them.
    static const OptionTable<V> table{
        restOption<V>("aut", &V::aut, "(--aut <aut> <arg>*|--attach <attachable-aut>)"),
        valueOption<V>("attach", &V::attach, ""),
        valueOption<V>("suitedir", &V::suiteDir,
                       "[--suitedir <test-suite-directory>] [--cwd <path>] [--wrapper <wrapper>]*"),
        valueOption<V>("cwd", &V::cwd, ""),
        listOption<V>("wrapper", &V::wrapper, ""),
        valueOption<V>("envvars", &V::envVars, "[--envvars <filename>] [--envvar <key=value>]* [--hook-subprocesses]"),
        listOption<V>("envvar", &V::envVar, ""),
        flagOption<V>("hook-subprocesses", &V::hookSubProcesses, ""),
        valueOption<V>("applauncher", &V::appLauncher,
                       "[--applauncher <launcher>] [--launcherargs <args>] [--device <device>]"),
        valueOption<V>("launcherargs", &V::launcherArgs, ""),
        valueOption<V>("device", &V::device, ""),
        valueOption<V>("webbrowser", &V::webBrowser, ""),
        valueOption<V>("webbrowserargs", &V::webBrowserArgs, ""),
        valueOption<V>("url", &V::url, ""),
        flagOption<V>("nourl", &V::noUrl, ""),
        flagOption<V>("use-whitelist", &V::useWhiteList, ""),
    };
    return table;
}

const OptionTable<InspectArguments> &inspectOptionTable()
{
    using V = InspectArguments;
    // Unlike in the start-app table, aut here is a single-value option.
    static const OptionTable<V> table{
        valueOption<V>("aut", &V::aut, "(--aut <aut>|--attach <attachable-aut>|--autid <application-id>)"),
        valueOption<V>("attach", &V::attach, ""),
        valueOption<V>("autid", &V::autId, ""),
        valueOption<V>("suitedir", &V::suiteDir, "[--suitedir <test-suite-directory>] [--useScriptedObjectMap]"),
        flagOption<V>("useScriptedObjectMap", &V::useScriptedObjectMap, ""),
    };
    return table;
}

} // namespace Pravik
