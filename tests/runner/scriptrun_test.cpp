// What a test script asks of the run beside its AUTs: sleeping scaled by the snooze factor,
// toolkit wrappers.

#include "runner/runconfiguration.h"
#include "runner/scriptrun.h"
#include "testlib/testresult.h"

#include "support/scopedapplication.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace Pravik {
namespace {

// Guarded by s_traceMutex because Qt may call the message handler from any thread; holds the
// messages kept by keepTrace since the last SetUp.
QMutex s_traceMutex;
QStringList s_trace;

// Keeps only messages of the "pravik.runner.script" category and passes nothing on to the previous
// handler, so every other message is dropped while the handler is installed and the trace holds
// exactly what the script run logged.
void keepTrace(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "pravik.runner.script") != 0)
        return;
    QMutexLocker lock(&s_traceMutex);
    s_trace << message;
}

// One row of the snooze table; an empty trace means the run is expected to log nothing and not
// sleep at all.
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
    // The application must exist before messages flow; the debug rule makes the category's debug
    // output reach keepTrace, and the trace is cleared last under the lock so each test starts
    // empty.
    void SetUp() override
    {
        m_application.emplace("runner_tests");
        QLoggingCategory::setFilterRules(QStringLiteral("pravik.runner.script.debug=true"));
        m_previous = qInstallMessageHandler(keepTrace);
        QMutexLocker lock(&s_traceMutex);
        s_trace.clear();
    }
    // Undoes SetUp in reverse: the saved handler comes back before the filter rules are reset and
    // the application is destroyed.
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        m_application.reset();
    }

    // Optional so that each test builds and drops its own application in SetUp and TearDown.
    std::optional<Testing::ScopedApplication> m_application;
    QtMessageHandler m_previous = nullptr;
};

TEST_P(Snooze, SleepsTheScaledTimeWhileServingEvents)
{
    const SnoozeCase &c = GetParam();
    RunConfiguration config;
    config.snoozeFactor = c.factor;
    ScriptEventHandlers handlers;
    ScriptRun script(config, handlers);
    bool served = false;
    QObject context;
    // A zero-delay timer queued before snooze fires only if snooze runs the event loop; context
    // owns the connection and ends it when the test returns.
    QTimer::singleShot(0, &context, [&served] { served = true; });
    script.snooze(c.seconds);
    QMutexLocker lock(&s_traceMutex);
    EXPECT_EQ(s_trace, c.trace);
    // A sleep serves the events that come meanwhile; no sleep leaves them for later.
    EXPECT_EQ(served, !c.trace.isEmpty());
}

// Worked rows: 0.5 s times 2.0 gives 1000 ms; 0.0019 s times 1.0 is 1.9 ms, cut to 1; zero and
// negative times log nothing. The last argument turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    ScriptRun, Snooze,
    ::testing::Values(SnoozeCase{"HalfASecondTwiceAsLong", 0.5, 2.0,
                                 {"sleepwalk before 1000", "sleepwalk after 1000"}},
                      SnoozeCase{"FractionsOfAMillisecondAreCut", 0.0019, 1.0,
                                 {"sleepwalk before 1", "sleepwalk after 1"}},
                      SnoozeCase{"Zero", 0.0, 2.0, {}},
                      SnoozeCase{"Negative", -1.0, 2.0, {}}),
    [](const ::testing::TestParamInfo<SnoozeCase> &row) { return std::string(row.param.name); });

// Successful calls record nothing; "iOS" fails under the name "Mac", and the single entry shows
// that "Tk" after it added no second failure.
TEST(ScriptRunWrappers, IOsMeansMacAndTheFirstFailureStops)
{
    TestResult result;
    EXPECT_TRUE(ScriptRun::initWrappers({}, &result));
    EXPECT_TRUE(ScriptRun::initWrappers({QStringLiteral("Qt")}, &result));
    EXPECT_TRUE(result.record().testCases.empty());

    EXPECT_FALSE(ScriptRun::initWrappers({QStringLiteral("iOS"), QStringLiteral("Tk")}, &result));
    ASSERT_EQ(result.record().testCases.size(), 1u);
    const std::vector<ResultEntry> &entries = result.record().testCases[0].entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, QStringLiteral("Toolkit wrapper 'Mac' is not supported"));
}

} // namespace
} // namespace Pravik
