// What a script asks of the runner beside its AUTs: sleeping, toolkit wrappers, handlers,
// screen recordings.

#include "runner/runner.h"

#include "scriptrunfixture.h"

#include "interpreter/backgroundtask.h"
#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "testlib/testresult.h"

#include "support/scopedapplication.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Pravik {
namespace {

// The message handler can be called from any thread, so the trace is only touched under the mutex.
QMutex s_traceMutex;
QStringList s_trace;

// Keeps just the pravik.runner.script messages; everything else Qt logs is dropped.
void keepTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "pravik.runner.script") != 0)
        return;
    QMutexLocker lock(&s_traceMutex);
    s_trace << message;
}

struct SnoozeCase
{
    const char *name;
    double seconds;
    double factor;
    QStringList trace; // what sleepwalk reports
};

class Snooze : public ::testing::TestWithParam<SnoozeCase>
{
protected:
    // The debug rule turns on the runner's sleep messages, and the handler collects them from a
    // trace that starts empty.
    void SetUp() override
    {
        m_application.emplace("runner_tests");
        QLoggingCategory::setFilterRules(QStringLiteral("pravik.runner.script.debug=true"));
        m_previous = qInstallMessageHandler(keepTrace);
        QMutexLocker lock(&s_traceMutex);
        s_trace.clear();
    }
    void TearDown() override
    {
        // The previous handler comes back first, so no message reaches keepTrace after the
        // application is gone.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        m_application.reset();
    }

    std::optional<Testing::ScopedApplication> m_application;
    QtMessageHandler m_previous = nullptr;
};

TEST_P(Snooze, SleepsTheScaledTimeWhileServingEvents)
{
    const SnoozeCase &c = GetParam();
    Runner runner(TestCaseMode);
    runner.configuration().snoozeFactor = c.factor;
    bool served = false;
    QObject context;
    // A zero timer queued before the sleep shows whether snooze runs the event loop.
    QTimer::singleShot(0, &context, [&served] { served = true; });
    runner.snooze(c.seconds);
    QMutexLocker lock(&s_traceMutex);
    EXPECT_EQ(s_trace, c.trace);
    // A sleep serves the events that come meanwhile; no sleep leaves them for later.
    EXPECT_EQ(served, !c.trace.isEmpty());
}

// 0.5 × 2.0 = 1 s, logged as 1000 ms. 0.0019 × 1.0 = 1.9 ms is cut to 1. Zero and -1.0 sleep not
// at all and log nothing.
INSTANTIATE_TEST_SUITE_P(
    Runner, Snooze,
    ::testing::Values(SnoozeCase{"HalfASecondTwiceAsLong", 0.5, 2.0,
                                 {"sleepwalk before 1000", "sleepwalk after 1000"}},
                      SnoozeCase{"FractionsOfAMillisecondAreCut", 0.0019, 1.0,
                                 {"sleepwalk before 1", "sleepwalk after 1"}},
                      SnoozeCase{"Zero", 0.0, 2.0, {}},
                      SnoozeCase{"Negative", -1.0, 2.0, {}}),
    [](const ::testing::TestParamInfo<SnoozeCase> &row) { return std::string(row.param.name); });

// An empty list and "Qt" both succeed without recording a test case. In the last call "iOS" is
// taken as Mac, fails, and "Tk" is never tried: one entry.
TEST(RunnerWrappers, IOsMeansMacAndTheFirstFailureStops)
{
    Runner runner(TestCaseMode);
    TestResult result;
    EXPECT_TRUE(runner.initWrappers({}, &result));
    EXPECT_TRUE(runner.initWrappers({QStringLiteral("Qt")}, &result));
    EXPECT_TRUE(result.record().testCases.empty());

    EXPECT_FALSE(runner.initWrappers({QStringLiteral("iOS"), QStringLiteral("Tk")}, &result));
    ASSERT_EQ(result.record().testCases.size(), 1u);
    const std::vector<ResultEntry> &entries = result.record().testCases[0].entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, QStringLiteral("Toolkit wrapper 'Mac' is not supported"));
}

// A capture that only says whether it was stopped and how.
class FakeCapture : public BackgroundTask
{
public:
    FunctionCallResult<void> stop(const QString &message, const std::vector<LineInfo> &) override
    {
        stops << message;
        return FunctionCallResult<void>();
    }
    QStringList stops;
};

TEST(RunnerScreenRecordings, StoppingReleasesEachCaptureOnceAndASecondRecordingIsRefused)
{
    Runner runner(TestCaseMode);
    SharedPtr<ApplicationContext> context(new ApplicationContext(3, QStringLiteral("addressbook")));
    runner.contexts().add(context);
    // The raw pointer stays readable after the stop because keep still holds the capture.
    auto *capture = new FakeCapture;
    context->videoCapture = QSharedPointer<BackgroundTask>(capture);
    QSharedPointer<BackgroundTask> keep = context->videoCapture;

    // A QPointer turns null when the buffer is deleted, which is how the test sees the refused
    // recording release the device.
    QPointer<QBuffer> output = new QBuffer;
    // The context already has a capture, so this second recording is refused.
    const auto refused = runner.recordScreen(context, output);
    EXPECT_EQ(refused.errorText(), QStringLiteral("AUT is already recording the screen contents"));
    // The device belongs to the capture that was not made.
    EXPECT_TRUE(output.isNull());

    runner.artifacts().stopScreenRecordings(QStringLiteral("Video capture terminated by test end"));
    // The second stop finds no capture on the context, so the fake records nothing more.
    runner.artifacts().stopScreenRecordings(QStringLiteral("again"));
    EXPECT_EQ(capture->stops, QStringList{QStringLiteral("Video capture terminated by test end")});
    EXPECT_FALSE(context->videoCapture);
}

} // namespace
} // namespace Pravik

namespace Pravik::Testing {
namespace {

using RunnerPause = ScriptRunFixture;

TEST_F(RunnerPause, AnAutAsksTheDebuggerToPauseAtTheScriptsNextCall)
{
    ScriptedRunner *runner = makeRunner(QStringLiteral("function main() {\n"
                                                       "    snooze(1);\n"
                                                       "    test.log(\"after\");\n"
                                                       "}\n"),
                                        true);
    // The fake AUT gives a hook connection from which pause requests can be sent as if from the
    // application.
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    // The debugger reads "c" from this buffer to continue once it has paused.
    QBuffer input;
    input.setData("c\n");
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    QBuffer output;
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    runner->onSnooze = [&](double) {
        Debugger *debugger = ScriptTestCase::ip ? ScriptTestCase::ip->debugger() : nullptr;
        ASSERT_TRUE(debugger);
        debugger->setStreams(&input, &output);
        aut->hook->send(QStringLiteral("pauseExecution"), {});
        // Messages of one connection are handled in order: once this one is in, so is the pause.
        aut->hook->send(QStringLiteral("logResult"), {int(ResultType::Log), QStringLiteral("marker")});
        // Once the marker is logged, the earlier pause has been handled too, yet nothing is
        // written: the debugger waits for the next script call.
        EXPECT_TRUE(waitUntil([&] { return runner->currentTestResult()->record().testCases[0].entries.size() == 1; }));
        EXPECT_TRUE(output.data().isEmpty());
    };
    EXPECT_EQ(runExec(), 0);
    EXPECT_TRUE(output.data().startsWith(("Paused at " + scriptPath() + ":3: before test.log()").toUtf8()))
        << output.data().constData();
    // Two entries: the AUT's marker and the script's "after".
    ASSERT_EQ(reportEntries().size(), 2u);
}

} // namespace
} // namespace Pravik::Testing
