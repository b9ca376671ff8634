// AUTs that exit or crash during a test case, against a real relay server and fake AUTs,
// and the files a finished recording leaves behind.

#include "scriptrunfixture.h"

#include "interpreter/eventrecorder.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/inspector.h"

#include "../support/scopedenvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

// Records the addresses the runner finalizes after an AUT is gone, and leaves the rest to it.
class FinalizeRecordingRunner : public Runner, private RunMode
{
public:
    explicit FinalizeRecordingRunner(const ProcessSettings &process)
        : Runner(TestCaseMode, process)
    {
        // Registers this object as the runner's RunMode so connectionClosed calls land here; the
        // destructor unregisters it before the object is gone.
        setMode(this);
    }
    ~FinalizeRecordingRunner() override { setMode(nullptr); }
    // The appids handed to connectionClosed, in the order the runner finalized them.
    std::vector<int> finalized;

private:
    bool connectionClosed(const AutAddress &address) override
    {
        finalized.push_back(address.appid);
        // Returning false lets the runner carry on with its own handling.
        return false;
    }
};

// Adds a second runner without a script, created on demand, next to the scripted runner the base
// fixture provides.
class AutExit : public ScriptRunFixture
{
protected:
    void destroyRunner() override
    {
        // The exit runner goes first, so its connections are gone before the base fixture tears
        // down its own runner.
        m_exitRunner.reset();
        ScriptRunFixture::destroyRunner();
    }
    // A runner without a script, for the exits themselves.
    FinalizeRecordingRunner *exitRunner()
    {
        // Created on first use with the fixture's process settings, so tests that never touch it
        // start no second runner.
        if (!m_exitRunner)
            m_exitRunner = std::make_unique<FinalizeRecordingRunner>(processSettings());
        return m_exitRunner.get();
    }
    // Each AUT added here gets its own connection to the exit runner.
    FakeAut *addExitAut(const QString &name) { return addAut(*exitRunner(), name); }

    std::unique_ptr<FinalizeRecordingRunner> m_exitRunner;
};

TEST_F(AutExit, AboutToExitIsAnsweredAndTheContextGoesWithItsConnectionKept)
{
    // The "about to exit" notice must be answered with an argument-less exitDone, followed by a
    // log broadcast; the context is dropped and finalized, and the socket stays open.
    FakeAut *aut = addExitAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    const int appid = aut->context->appid;
    aut->hook->send(QStringLiteral("appAboutToExit"), {appid});
    // exitDone and the broadcast arrive asynchronously, so the test waits for each in turn.
    ASSERT_TRUE(waitUntil([&] { return aut->handler.hasSend(QStringLiteral("exitDone")); }));
    ASSERT_TRUE(waitUntil([&] { return !aut->handler.broadcasts.empty(); }));

    EXPECT_TRUE(aut->handler.sends.back().args.isEmpty());
    EXPECT_EQ(aut->handler.broadcasts[0].name, QStringLiteral("log"));
    // Named by the id of the runner's connection to it, which a started AUT shares.
    EXPECT_EQ(aut->handler.broadcasts[0].args,
              ArgumentList({aut->socket->ipc()->appId(),
                            QStringLiteral("<b>Exiting application</b>&nbsp;'addressbook'...")}));
    EXPECT_FALSE(exitRunner()->applications().isRunning(aut->context));
    EXPECT_EQ(exitRunner()->finalized, std::vector<int>{appid});
    // The AUT closes its side itself once it has its answer.
    EXPECT_TRUE(aut->socket->isOpen());
}

TEST_F(AutExit, ExitedIsNotAnsweredAndItsConnectionIsClosed)
{
    FakeAut *aut = addExitAut(QStringLiteral("addressbook"));
    // The second AUT shows that only the exiting one is removed.
    FakeAut *other = addExitAut(QStringLiteral("other"));
    ASSERT_TRUE(aut && other);
    aut->hook->send(QStringLiteral("appExited"), {aut->context->appid});
    // Unlike appAboutToExit, appExited gets no answer; the runner closes the AUT's connection
    // itself, which is what the wait detects.
    ASSERT_TRUE(waitUntil([&] { return !aut->socket->isOpen(); }));

    EXPECT_FALSE(aut->handler.hasSend(QStringLiteral("exitDone")));
    EXPECT_FALSE(exitRunner()->applications().isRunning(aut->context));
    EXPECT_TRUE(exitRunner()->applications().isRunning(other->context));
    // Only the exiting AUT's appid is finalized, and only once.
    EXPECT_EQ(exitRunner()->finalized, std::vector<int>{aut->context->appid});
    // Closing on purpose is no lost connection.
    EXPECT_FALSE(exitRunner()->isTearingDown());

    // An AUT served over the server connection leaves that connection open.
    FakeAut *shared = addAut(*exitRunner(), QStringLiteral("shared"), false);
    // The third argument false attaches this AUT over the runner's server connection.
    ASSERT_TRUE(shared);
    shared->hook->send(QStringLiteral("appExited"), {shared->context->appid});
    ASSERT_TRUE(waitUntil([&] { return !exitRunner()->applications().isRunning(shared->context); }));
    // The default socket is the server connection; it must survive the AUT's exit.
    EXPECT_TRUE(exitRunner()->connections().defaultSocket()->isOpen());
}

TEST_F(AutExit, ACrashWithoutHandlerAbortsTheTestCaseNamingTheAut)
{
    // With no crash handler set, a crash while the script runs becomes one Fatal entry that names
    // the AUT by its description.
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    // A fixed start time makes description() stable, so the expected detail can be built from it.
    aut->context->startTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QString description = aut->context->description();
    // onSnooze runs while the script sits in snooze(1) on its second line, so the crash is filed
    // at that line.
    runner->onSnooze = [&](double) {
        aut->hook->send(QStringLiteral("appCrashed"), {aut->context->appid, QStringLiteral("SIGSEGV at 0x0")});
        EXPECT_TRUE(waitUntil([&] { return !runner->applications().isRunning(aut->context); }));
    };
    // The run still returns 0: an aborted test case is a result, not a failed process.
    EXPECT_EQ(runExec(), 0);

    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Fatal);
    EXPECT_EQ(entries[0].message, QStringLiteral("AUT Crashed"));
    EXPECT_EQ(entries[0].detail, QStringLiteral("Test 'tst_case' aborted because ") + description
                                     + QStringLiteral(" crashed\nSIGSEGV at 0x0"));
    EXPECT_EQ(entries[0].location(), LineInfo(scriptPath(), 2));
    EXPECT_FALSE(aut->socket->isOpen());
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("AUT Crashed"));
    EXPECT_EQ(Inspector::self()->lastFailure().errorCode(), ErrorCode::AutCrashed);
}

TEST_F(AutExit, ACrashOfAnUnknownAutStillAbortsTheTestCase)
{
    // No AUT is registered, so the detail falls back to "an AUT" in place of a description.
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n    snooze(1);\n}\n"));
    runner->onSnooze = [&](double) {
        // Appid 4711 matches no context; calling appCrashed directly skips the hook message.
        runner->lifecycle().appCrashed(AutAddress{QStringLiteral("127.0.0.1"), 1, 4711}, QStringLiteral("gone"));
    };
    EXPECT_EQ(runExec(), 0);
    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].detail, QStringLiteral("Test 'tst_case' aborted because an AUT crashed\ngone"));
}

TEST_F(AutExit, ACrashHandlerThatSucceedsTakesOver)
{
    // A handler that runs without error replaces the Fatal entry with whatever it logs, and the
    // run records no failure.
    ScriptedRunner *runner = makeRunner(QStringLiteral("function onCrash() { test.log(\"handled\"); }\n"
                                                       "function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    // The handler is named by setting its function name after the runner has been made.
    runner->script().handlers().crash = QStringLiteral("onCrash");
    runner->onSnooze = [&](double) {
        aut->hook->send(QStringLiteral("appCrashed"), {aut->context->appid, QStringLiteral("SIGSEGV")});
        // Waits for the handler's own log entry, which proves the handler has run.
        EXPECT_TRUE(waitUntil([&] { return findEntry(runner->currentTestResult()->record().testCases[0].entries,
                                                     QStringLiteral("handled")); }));
        // The handler replaces the report entry; the crashed AUT is gone all the same.
        EXPECT_FALSE(runner->applications().isRunning(aut->context));
        EXPECT_FALSE(aut->socket->isOpen());
    };
    EXPECT_EQ(runExec(), 0);
    // Empty exitCodes means the process was not ended on the handler's behalf.
    EXPECT_TRUE(exitCodes.empty());
    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Log);
    EXPECT_EQ(entries[0].message, QStringLiteral("handled"));
    EXPECT_FALSE(runner->results().hasFailures());
}

TEST_F(AutExit, ACrashReportedByBothHookAndServerCallsTheHandlerOnce)
{
    // The hook and the server can each report the same crash; the runner must call the handler
    // only once.
    ScriptedRunner *runner = makeRunner(QStringLiteral("function onCrash() { test.log(\"handled\"); }\n"
                                                       "function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    runner->script().handlers().crash = QStringLiteral("onCrash");
    // Built from the AUT's own appid, so both reports name the same known context.
    const AutAddress address{QStringLiteral("127.0.0.1"), 1, aut->context->appid};
    runner->onSnooze = [&](double) {
        runner->lifecycle().appCrashed(address, QStringLiteral("SIGSEGV, from the hook"));
        runner->lifecycle().appCrashed(address, QStringLiteral("terminated by signal 11, from the server"));
    };
    EXPECT_EQ(runExec(), 0);
    const std::vector<ResultEntry> entries = reportEntries();
    // A single "handled" entry shows the second report called no handler and added no entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, QStringLiteral("handled"));
}

TEST_F(AutExit, AFailingCrashHandlerEndsTheProcessWithZeroAndTheReportWritten)
{
    // A throwing crash handler ends the process with code 0; the result is released with the
    // handler's error in it.
    ScriptedRunner *runner = makeRunner(QStringLiteral("function onCrash() {\n"
                                                       "    throw new Error(\"no luck\");\n"
                                                       "}\n"
                                                       "function main() {\n"
                                                       "    snooze(1);\n"
                                                       "}\n"));
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    runner->script().handlers().crash = QStringLiteral("onCrash");
    runner->onSnooze = [&](double) {
        aut->hook->send(QStringLiteral("appCrashed"), {aut->context->appid, QStringLiteral("SIGSEGV")});
        // Ending the process is recorded in exitCodes, so the callback waits there until the
        // runner has given up.
        EXPECT_TRUE(waitUntil([&] { return !exitCodes.empty(); }));
    };
    EXPECT_EQ(runExec(), 0);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // The result was written and released when the process ended.
    EXPECT_EQ(runner->currentTestResult(), nullptr);

    // The handler's error is in the report, so the run does not pass for a good one.
    const std::vector<ResultEntry> entries = reportEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultType::Error);
    EXPECT_TRUE(entries[0].message.contains(QStringLiteral("no luck"))) << qPrintable(entries[0].message);
    // The error stands at the throw in onCrash, the script's second line, not at the snooze.
    EXPECT_EQ(entries[0].location(), LineInfo(scriptPath(), 2));
    EXPECT_TRUE(runner->results().hasFailures());
}

// A gesture event with two points and the given name; the name later becomes the gesture's file
// name.
EventData gesture(const QString &name)
{
    return EventData(EventData::Type::UserEvent, 1, QStringLiteral("{type='Canvas'}"), QStringLiteral("gesture"),
                     {{QStringLiteral("points"), QStringList{QStringLiteral("0,0,0"), QStringLiteral("5,5,10")}},
                      {QStringLiteral("name"), name}});
}

TEST_F(AutExit, TheLastAutOfARecordingLeavesTheScriptAndGestureFilesInsideTheTestCase)
{
    // Finishing a recording writes the script and one file per gesture into the test case, clears
    // the gestures directory of stale files, and runs the post command.
    const QString scriptFile = QDir(caseDirectory()).filePath(QStringLiteral("test.js"));
    const QString gestures = QDir(caseDirectory()).filePath(QStringLiteral("gestures"));
    ASSERT_TRUE(QDir().mkpath(gestures));
    // An empty stale gesture file that the finished recording must remove, since only the two new
    // files are expected.
    QFile stale(QDir(gestures).filePath(QStringLiteral("stale.gesture")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    const QString postCommandOutput = QDir(caseDirectory()).filePath(QStringLiteral("post.txt"));
    // Scoped for this test: the post command writes $PRAVIK_TEST_SCRIPT_FILE into post.txt,
    // showing that it runs with that variable set.
    const ScopedEnvironment postCommand("PRAVIK_RECORD_POST_COMMAND",
                                        QByteArray("printf %s \"$PRAVIK_TEST_SCRIPT_FILE\" > '")
                                            + QFile::encodeName(postCommandOutput) + "'");

    // Handed over by setRecorder; after autGone the recording holds no recorder any more.
    auto *recorder = new EventRecorder;
    // The name's path characters are replaced: each of the six characters of "../../" becomes an
    // underscore, giving "______evil.gesture".
    ASSERT_TRUE(recorder->recordEvent(gesture(QStringLiteral("../../evil"))));
    ASSERT_TRUE(recorder->recordEvent(gesture(QStringLiteral("swipe"))));
    exitRunner()->recording().setRecorder(recorder);
    exitRunner()->configuration().testCaseScript = QFileInfo(scriptFile);
    // Set here so the test can see autGone switch recording off.
    Inspector::self()->setRecording(true);

    // No AUT is registered on the exit runner, so this is the last AUT leaving and the recording
    // is finished.
    exitRunner()->recording().autGone();

    // Finishing a recording ends the process with code 0.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_FALSE(Inspector::self()->isRecording());
    EXPECT_EQ(exitRunner()->recording().recorder(), nullptr);
    QFile script(scriptFile);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The written script loads each gesture by its name.
    EXPECT_TRUE(script.readAll().contains("readGesture(\"swipe\")"));
    EXPECT_EQ(QDir(gestures).entryList(QDir::Files), (QStringList{QStringLiteral("______evil.gesture"),
                                                                  QStringLiteral("swipe.gesture")}));
    // Nothing was written outside the test case.
    EXPECT_FALSE(QFile::exists(QDir(caseDirectory()).filePath(QStringLiteral("../../evil.xml"))));
    QFile swipe(QDir(gestures).filePath(QStringLiteral("swipe.gesture")));
    ASSERT_TRUE(swipe.open(QIODevice::ReadOnly));
    EXPECT_TRUE(swipe.readAll().startsWith("<gestures version='1.0'>\n <gesture name='swipe'"));
    QFile post(postCommandOutput);
    ASSERT_TRUE(post.open(QIODevice::ReadOnly));
    // The post command saw the script's path in its environment.
    EXPECT_EQ(QString::fromUtf8(post.readAll()), scriptFile);
}

TEST_F(AutExit, ARecordingWaitsForItsLastAut)
{
    // One AUT is still registered, so autGone must neither finish the recording nor end the
    // process.
    FakeAut *aut = addExitAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    exitRunner()->recording().setRecorder(new EventRecorder);
    exitRunner()->configuration().testCaseScript = QFileInfo(QDir(caseDirectory()).filePath(QStringLiteral("test.js")));
    exitRunner()->recording().autGone();
    EXPECT_TRUE(exitCodes.empty());
    // Nothing is written while an AUT remains.
    EXPECT_FALSE(QFile::exists(QDir(caseDirectory()).filePath(QStringLiteral("test.js"))));
}

} // namespace
} // namespace Pravik::Testing
