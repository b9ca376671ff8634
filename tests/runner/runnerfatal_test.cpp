// The fatal end of a run: what it writes, that it ends the process with -1 and marks the run
// as torn down. The process exit is replaced and standard error goes to a file meanwhile.

#include "runner/processexit.h"
#include "runner/runner.h"

#include "interpreter/interpreter.h"
#include "testlib/testreportgenerator.h"
#include "testlib/testresult.h"

#include "scriptrunfixture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace Pravik {
namespace {

// Qt messages (such as operations of later stages saying they are not available yet) are
// diagnostics, not what these tests check on standard error.
void ignoreMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// Fixture that captures what the fatal paths of a run produce. SetUp sends standard error into a
// temporary file, records each requested process exit in m_exitCodes instead of ending the test
// binary, and silences Qt messages. TearDown puts all three back.
class RunnerFatal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary file has to be open so that it has a descriptor for dup2. Failing here
        // stops the test before anything is redirected.
        ASSERT_TRUE(m_stderrFile.open());
        // Output still buffered from earlier is flushed now, so it goes to the real standard error
        // and not into the captured file.
        std::fflush(stderr);
        // A duplicate of the real standard error descriptor, kept so restoreStderr can put it
        // back. A result of -1 fails the assertion below.
        m_savedStderr = ::dup(STDERR_FILENO);
        ASSERT_GE(m_savedStderr, 0);
        ASSERT_GE(::dup2(m_stderrFile.handle(), STDERR_FILENO), 0);
        // The replacement only appends the code and returns. A test can therefore hit several
        // fatal paths in a row and compare the whole vector, for example {-1, -1}. The function it
        // replaces is kept for TearDown.
        m_previousExit = ProcessExit::replace([this](int code) { m_exitCodes.push_back(code); });
        m_previousHandler = qInstallMessageHandler(ignoreMessage);
    }

    void TearDown() override
    {
        // The message handler and exit function are restored in the reverse order of SetUp, with
        // standard error last.
        qInstallMessageHandler(m_previousHandler);
        ProcessExit::replace(m_previousExit);
        restoreStderr();
    }

    // This can run twice: writtenToStderr calls it, and TearDown calls it again. A saved
    // descriptor of -1 marks that it has already run.
    void restoreStderr()
    {
        if (m_savedStderr < 0)
            return;
        // Anything still buffered is flushed into the captured file before the real descriptor is
        // swapped back in.
        std::fflush(stderr);
        ::dup2(m_savedStderr, STDERR_FILENO);
        ::close(m_savedStderr);
        m_savedStderr = -1;
    }

    // Standard error is restored before the file is read. That flushes the last buffered bytes and
    // stops further writes, so the text read is complete. After this call a test writes to the
    // real standard error again. An unreadable file gives a marker string that no expectation
    // matches.
    std::string writtenToStderr()
    {
        restoreStderr();
        QFile file(m_stderrFile.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return file.readAll().toStdString();
    }

    QTemporaryFile m_stderrFile;
    // This is -1 whenever standard error is not redirected.
    int m_savedStderr = -1;
    ProcessExit::Function m_previousExit;
    QtMessageHandler m_previousHandler = nullptr;
    // Codes passed to ProcessExit, in call order. An empty vector means no exit was requested.
    std::vector<int> m_exitCodes;
};

// Without a current test result the runner has nowhere to log. Error code -2 is written to
// standard error with the AUT name taken from the configuration, an exit with -1 is requested, and
// the run is marked as tearing down.
TEST_F(RunnerFatal, ErrorCodeWithoutTestResultIsWrittenAndEndsTheProcess)
{
    RunSession runner(ApplicationStarterMode);
    runner.configuration().aut = QStringLiteral("addressbook");
    // These preconditions make sure that what follows comes from the error call alone.
    ASSERT_EQ(runner.currentTestResult(), nullptr);
    ASSERT_FALSE(runner.isTearingDown());

    runner.error(-2);

    EXPECT_EQ(m_exitCodes, std::vector<int>{-1});
    EXPECT_TRUE(runner.isTearingDown());
    // The expected text has the internal-error prefix, then the detail for code -2 with the
    // configured AUT name, then the title "Starting application" and a single newline.
    EXPECT_EQ(writtenToStderr(),
              "Internal Error: don't know where to log: Application 'addressbook' could not be started. Pravik "
              "couldn't find the AUT to start. Make sure it has been added as a Mapped AUT in the pravikserver "
              "settings (with \"pravikrunner --config addAUT addressbook <folder or program>\", or in the file "
              "\"$PRAVIK_USER_SETTINGS_DIR/ver1/server.ini\", by default "
              "\"~/.config/morvantic/Pravik/ver1/server.ini\"). Starting application\n");
}

// A report that cannot be written.
class UnwritableReport : public TestReportGenerator
{
public:
    QString name() const override { return QStringLiteral("unwritable"); }
    // Every write fails and hands back an error text, so any report write the runner makes through
    // this generator fails.
    bool writeReport(const TestRunRecord &, bool, FileReplacement::Flush, QString *error) override
    {
        *error = QStringLiteral("Cannot write the report to /full: No space left on device");
        return false;
    }
};

// Every end that writes the report leaves with the code for a report that is missing.
TEST_F(RunnerFatal, AnEndWhoseReportCannotBeWrittenExitsWithTheReportCode)
{
    // Each entry pairs a label for failure messages with a call that ends the run.
    const std::vector<std::pair<const char *, std::function<void(Runner &)>>> ends{
        {"fatal error", [](Runner &runner) { runner.error(QStringLiteral("no route"), QStringLiteral("Connecting")); }},
        {"interruption", [](Runner &runner) { runner.interrupted(-42004); }},
    };
    for (const auto &[name, end] : ends) {
        // Cleared so that each end's exit codes are checked on their own.
        m_exitCodes.clear();
        Runner runner(TestCaseMode);
        // Created with new and handed to the runner's results. The test never deletes it.
        auto *result = new TestResult(new UnwritableReport);
        result->start(QStringLiteral("tst_case"), QDir::current(), QString(), QString());
        runner.results().setResult(result);
        end(runner);
        // Here the process is asked to exit with the report code, not the -1 that a plain error
        // gives without a result. reportFailed records the failed write.
        EXPECT_EQ(m_exitCodes, std::vector<int>{ResultLog::s_reportNotWrittenExitCode}) << name;
        EXPECT_TRUE(runner.results().reportFailed()) << name;
    }
    // Fixes the value of the report code so that a change to it shows up in this test.
    EXPECT_EQ(ResultLog::s_reportNotWrittenExitCode, 2);
}

// Which writes of the report wait for the disk.
class FlushLog : public TestReportGenerator
{
public:
    // Only the pointer is kept, so the list must outlive the generator.
    explicit FlushLog(QStringList *writes)
        : m_writes(writes)
    {
    }
    QString name() const override { return QStringLiteral("flushlog"); }
    // Each write is recorded as "final" or "rewrite" followed by "disk" or "cache". For example, a
    // final write flushed to disk becomes "final disk". Every write succeeds.
    bool writeReport(const TestRunRecord &, bool final, FileReplacement::Flush flush, QString *) override
    {
        *m_writes << QStringLiteral("%1 %2").arg(final ? QStringLiteral("final") : QStringLiteral("rewrite"),
                                                 flush == FileReplacement::Flush::ToDisk ? QStringLiteral("disk")
                                                                                         : QStringLiteral("cache"));
        return true;
    }

private:
    QStringList *m_writes;
};

// However a run ends, its last write of the report is on the disk when the process exits:
// the rewrites before it are not waited for, the last one is. An abort keeps the rewrite's
// bytes (no final write), but waits for it all the same.
TEST_F(RunnerFatal, EveryEndWaitsForItsLastReportWriteToReachTheDisk)
{
    // One way of ending a run, together with the sequence of report writes it must produce.
    struct End
    {
        const char *name;
        std::function<void(Runner &)> end;
        bool deletesResult; // an abort lets go of the result without deleting it
        QStringList writes;
    };
    // A fatal error and an interruption end with a final write to disk. The abort has no final
    // write and ends with a rewrite to disk.
    const std::vector<End> ends{
        {"fatal error", [](Runner &runner) { runner.error(QStringLiteral("no route"), QStringLiteral("Connecting")); },
         true, {"rewrite cache", "rewrite cache", "final disk"}},
        {"interruption", [](Runner &runner) { runner.interrupted(-42004); }, true,
         {"rewrite cache", "rewrite cache", "final disk"}},
        {"abort", [](Runner &runner) { runner.cleanupClose(); }, false, {"rewrite cache", "rewrite disk"}},
    };
    for (const End &end : ends) {
        Runner runner(TestCaseMode);
        QStringList writes;
        // The unique_ptr owns the result while the run ends. When the end deletes the result
        // itself, release() below prevents a second delete. Otherwise the unique_ptr frees it at
        // the end of the iteration.
        auto result = std::make_unique<TestResult>(new FlushLog(&writes));
        result->start(QStringLiteral("tst_first"), QDir::current(), QString(), QString());
        // Two test cases are started, so the report has been rewritten before the end is reached.
        result->start(QStringLiteral("tst_case"), QDir::current(), QString(), QString());
        runner.results().setResult(result.get());
        end.end(runner);
        if (end.deletesResult)
            (void)result.release();
        EXPECT_EQ(writes.join(QLatin1String(", ")).toStdString(), end.writes.join(QLatin1String(", ")).toStdString())
            << end.name;
    }
}

// The text overload and an unknown code both take the no-result path. Each writes one line to
// standard error and requests exit -1. Code -99 becomes "Unknown error" with the title "Starting
// application".
TEST_F(RunnerFatal, ErrorTextAndUnknownCodeGoTheSameWay)
{
    Runner runner(TestCaseMode);
    runner.error(QStringLiteral("no route to host"), QStringLiteral("Connecting to Pravik server"));
    runner.error(-99);

    // Two codes are recorded because the replaced exit returns, so the second error call is still
    // reached.
    EXPECT_EQ(m_exitCodes, (std::vector<int>{-1, -1}));
    EXPECT_EQ(writtenToStderr(),
              "Internal Error: don't know where to log: no route to host Connecting to Pravik server\n"
              "Internal Error: don't know where to log: Unknown error Starting application\n");
}

// The last warning that keepWarning saw. The test clears it before use.
QString g_lastWarning;

// Only warnings are kept, so other message types cannot overwrite the text being checked.
void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_lastWarning = message;
}

// In embedded mode with no interpreter, an error code only becomes a Qt warning that names the
// AUT. Nothing exits, the run is not torn down, and nothing is written to standard error.
TEST_F(RunnerFatal, EmbeddedErrorIsOnlyReported)
{
    // An existing interpreter would make this test check a different case.
    ASSERT_EQ(Interpreter::self(), nullptr);
    Runner runner(EmbeddedMode);
    runner.configuration().aut = QStringLiteral("addressbook");
    g_lastWarning.clear();
    // The handler is installed only around the call. Afterwards the fixture's handler, which
    // ignores messages, is back.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    runner.error(-5);
    qInstallMessageHandler(previous);

    EXPECT_EQ(g_lastWarning.toStdString(), "The AUT 'addressbook' exited unexpectedly. (Error running test script)");
    EXPECT_TRUE(m_exitCodes.empty());
    EXPECT_FALSE(runner.isTearingDown());
    EXPECT_EQ(writtenToStderr(), "");
}

// In test-case mode a lost server connection ends the event loop with -1. It does not go through
// ProcessExit, and it writes one line to standard error.
TEST_F(RunnerFatal, LostServerConnectionQuitsTheEventLoopWithMinusOne)
{
    // QCoreApplication needs argc and argv to stay valid while it exists. These locals outlive the
    // application object declared after them.
    int argc = 1;
    char name[] = "runner_tests";
    char *argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    // Only one QCoreApplication may exist, and an earlier test may already have created it.
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);

    Runner runner(TestCaseMode);
    // Posted with zero delay, so the connection closes only once exec() is running the loop.
    QTimer::singleShot(0, &runner, [&runner] { runner.connectionClosed(); });
    // Only a safety net against a hang; the lost connection ends the loop at once.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    // Exiting with 1 makes a hang show up as a mismatch with the expected -1.
    QObject::connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safetyNet.start(60000);

    EXPECT_EQ(QCoreApplication::exec(), -1);
    EXPECT_TRUE(runner.isTearingDown());
    EXPECT_TRUE(m_exitCodes.empty());
    EXPECT_EQ(writtenToStderr(), "closing connection\n");
}

// In embedded mode a lost connection changes nothing: there is no teardown, no exit and no output.
TEST_F(RunnerFatal, LostServerConnectionIsIgnoredWhenEmbedded)
{
    Runner runner(EmbeddedMode);
    runner.connectionClosed();
    EXPECT_FALSE(runner.isTearingDown());
    EXPECT_TRUE(m_exitCodes.empty());
    EXPECT_EQ(writtenToStderr(), "");
}

} // namespace
} // namespace Pravik

namespace Pravik::Testing {
namespace {

// One error code with the fatal entry it must produce. The name becomes the test's suffix.
// detailStart only has to be a prefix of the detail. timeoutHandler is true when the script's
// timeout handler logs before the fatal entry.
struct ErrorCodeCase
{
    const char *name;
    int code;
    QString title;
    QString detailStart; // the detail begins with it
    bool timeoutHandler = false;
};

class ErrorCodeInResult : public ScriptRunFixture, public ::testing::WithParamInterface<ErrorCodeCase>
{
};

TEST_P(ErrorCodeInResult, IsLoggedAtTheScriptLineThenTheTestGivesUp)
{
    const ErrorCodeCase &c = GetParam();
    ScriptedRunner *runner = makeRunner(QStringLiteral("function onTimeout() { test.log(\"timeout handler\"); }\n"
                                                       "function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    // The handler is registered for every case, but only the -17 row expects it to run.
    runner->script().handlers().timeout = QStringLiteral("onTimeout");
    // This runs from inside snooze(1). Setting the AUT here is what puts its name into the detail
    // text.
    runner->onSnooze = [&](double) {
        runner->configuration().aut = QStringLiteral("addressbook");
        runner->error(c.code);
    };
    EXPECT_EQ(runExec(), -1);
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    EXPECT_TRUE(runner->isTearingDown());

    std::vector<ResultEntry> entries = reportEntries();
    // For -17 the handler's log comes first. Dropping it lets the remaining entries be checked the
    // same way for every row.
    if (c.timeoutHandler) {
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0].message, QStringLiteral("timeout handler"));
        entries.erase(entries.begin());
    }
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, c.title);
    EXPECT_TRUE(entries[0].detail.startsWith(c.detailStart)) << qPrintable(entries[0].detail);
    EXPECT_EQ(entries[0].location(), LineInfo(scriptPath(), 3));
    EXPECT_EQ(entries[1].type, ResultType::EndOfTest);
    EXPECT_EQ(entries[1].message, QStringLiteral("End of test"));
    EXPECT_EQ(entries[1].detail, QStringLiteral("Giving up after error"));
}

// The rows give name, code, title, detail prefix and optionally the handler flag. The lambda turns
// each row's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Runner, ErrorCodeInResult,
    ::testing::Values(
        ErrorCodeCase{"AutNotFound", -2, "Starting application",
                      "Application 'addressbook' could not be started. Pravik couldn't find the AUT to start."},
        ErrorCodeCase{"AttachedElsewhere", -16, "Error attaching to AUT",
                      "Attaching to AUT 'addressbook' failed: another test is currently attached to the AUT."},
        ErrorCodeCase{"NoResponseCallsTheTimeoutHandlerFirst", -17, "AUT stopped responding",
                      "The AUT 'addressbook' did not respond to network communication. ", true},
        ErrorCodeCase{"Unknown", -99, "Starting application", "Unknown error"}),
    [](const ::testing::TestParamInfo<ErrorCodeCase> &row) { return std::string(row.param.name); });

using TimeoutHandler = ScriptRunFixture;

TEST_F(TimeoutHandler, ATimeoutInsideTheHandlerDoesNotCallItAgain)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function onTimeout() {\n"
                                                       "    test.log(\"handler\");\n"
                                                       "    snooze(2);\n"
                                                       "}\n"
                                                       "function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    runner->script().handlers().timeout = QStringLiteral("onTimeout");
    // Both the script and its handler wait for an AUT that no longer answers.
    runner->onSnooze = [&](double) { runner->error(-17); };
    EXPECT_EQ(runExec(), -1);
    // There are two exit requests, one for each error: from main's snooze and from the handler's
    // snooze.
    EXPECT_EQ(exitCodes, (std::vector<int>{-1, -1}));

    const std::vector<ResultEntry> entries = reportEntries();
    // Only the second error has a fatal entry. The first led to the handler call instead of an
    // entry.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, QStringLiteral("handler"));
    EXPECT_EQ(entries[1].message, QStringLiteral("AUT stopped responding"));
    EXPECT_EQ(entries[1].location(), LineInfo(scriptPath(), 3));
    EXPECT_EQ(entries[2].type, ResultType::EndOfTest);
}

} // namespace
} // namespace Pravik::Testing
