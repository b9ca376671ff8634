// The Runner object on its own: its configuration, the bookkeeping of application contexts,
// and the dispatcher thread of a test case run. No server or AUT is involved.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "objectmodel/inspector.h"
#include "runner/runnersocketinterface.h"

#include "testlib/testsettingstype.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace Pravik {
namespace {

// Contexts only record their connection; these stand for two distinct ones that never open
// (the runner still says goodbye over them when it ends).
class ClosedConnection : public RunnerSocketInterface
{
public:
    // A connection that reports no peer host, port 0 and not open, and whose close() does nothing.
    QString peerHost() const override { return QString(); }
    quint16 peerPort() const override { return 0; }
    bool isOpen() const override { return false; }
    // The IPC member is mutable so this const accessor can hand out a non-const pointer to it.
    IPC *ipc() const override { return &m_ipc; }
    void close() override {}

private:
    // Built over a NullMessageChannel with empty client data and no parent.
    mutable IPC m_ipc{NullMessageChannel(), AsyncIPC::ClientData(), nullptr};
};

// Globals, so their addresses stay valid for the whole test program and differ from each other,
// which lets tests compare socket pointers.
ClosedConnection g_connectionA;
ClosedConnection g_connectionB;
RunnerSocketInterface *const g_socketA = &g_connectionA;
RunnerSocketInterface *const g_socketB = &g_connectionB;

// Builds a context that counts as a live AUT: pid is 1000 + appid (appid 3 gives 1003), it is
// initialized, and it is bound to socket A unless another socket is given.
SharedPtr<ApplicationContext> makeContext(int appid, const QString &name, RunnerSocketInterface *socket = g_socketA)
{
    SharedPtr<ApplicationContext> context(new ApplicationContext(appid, name));
    context->pid = 1000 + appid;
    context->initialized = true;
    context->socket = socket;
    return context;
}

// Each test gets a fresh Runner in ApplicationStarterMode, so no context survives from one test to
// the next.
class RunnerContexts : public ::testing::Test
{
protected:
    Runner runner{ApplicationStarterMode};
};

TEST_F(RunnerContexts, StartsWithOneEmptyContextAsCurrentDefaultAndMain)
{
    // An empty name asks for the current context.
    const SharedPtr<ApplicationContext> current = runner.applications().applicationContext(QString());
    ASSERT_TRUE(current);
    // appid -1 marks the empty context that stands for "no AUT".
    EXPECT_EQ(current->appid, -1);
    EXPECT_EQ(current.get(), runner.applications().defaultApplicationContext().get());
    EXPECT_EQ(current.get(), runner.contexts().main().get());
    // The initial empty context is not part of the list of AUTs.
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
    EXPECT_FALSE(runner.applications().isRunning(current));
    // The run serves the process's one object model, which outlives it.
    EXPECT_EQ(&runner.objectModel(), Inspector::self());
}

TEST_F(RunnerContexts, LookupsByNameAndAppid)
{
    // first and second share a name, so the lookup by name below has to pick one of them.
    const auto first = makeContext(3, QStringLiteral("addressbook"));
    const auto second = makeContext(4, QStringLiteral("addressbook"));
    const auto other = makeContext(5, QStringLiteral("editor"));
    runner.contexts().add(first);
    runner.contexts().add(second);
    runner.contexts().add(other);

    // A shared name finds the context added first.
    EXPECT_EQ(runner.applications().applicationContext(QStringLiteral("addressbook")).get(), first.get());
    EXPECT_EQ(runner.applications().applicationContext(QStringLiteral("editor")).get(), other.get());
    // Names compare exactly; a miss is an empty context, not null.
    const auto missing = runner.applications().applicationContext(QStringLiteral("Editor"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->appid, -1);
    // The empty name is the current context, here still the empty one.
    EXPECT_EQ(runner.applications().applicationContext(QString()).get(), runner.applications().defaultApplicationContext().get());

    // Lookup by appid behaves like lookup by name: a hit returns the added context, and a miss
    // (99) returns an empty context with appid -1 rather than null.
    EXPECT_EQ(runner.contexts().find(4).get(), second.get());
    ASSERT_TRUE(runner.contexts().find(99));
    EXPECT_EQ(runner.contexts().find(99)->appid, -1);
    // Only the three added contexts are counted.
    EXPECT_EQ(runner.applications().applicationContextList().size(), 3);
}

TEST_F(RunnerContexts, SetApplicationContextOnlyForListedAuts)
{
    const auto listed = makeContext(3, QStringLiteral("a"));
    runner.contexts().add(listed);

    // A context that was never added is refused, and the current context stays the empty one.
    EXPECT_FALSE(runner.applications().setApplicationContext(makeContext(8, QStringLiteral("stranger"))));
    EXPECT_EQ(runner.applications().applicationContext(QString())->appid, -1);

    EXPECT_TRUE(runner.applications().setApplicationContext(listed));
    EXPECT_EQ(runner.applications().applicationContext(QString()).get(), listed.get());
    // A copy with the same appid counts as running: a script may hold an older handle.
    EXPECT_TRUE(runner.applications().isRunning(makeContext(3, QStringLiteral("copy"))));
}

TEST_F(RunnerContexts, ContextSwitchPrintsAutIdOnlyInIdeMode)
{
    const auto a = makeContext(3, QStringLiteral("a"));
    const auto b = makeContext(7, QStringLiteral("b"));
    runner.contexts().add(a);
    runner.contexts().add(b);

    // stdout is captured to check the "AUTID:" lines printed on context switches.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runner.applications().setApplicationContext(a));
    // ideMode is off here, so the switch prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The flag is changed after the runner exists, so it is read at the time of each switch.
    runner.configuration().ideMode = true;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runner.applications().setApplicationContext(b));
    // Already current: no second line.
    ASSERT_TRUE(runner.applications().setApplicationContext(b));
    // Removing the current AUT moves to the next with a real appid and says so.
    runner.applications().removeApplicationContext(7);
    // Trace: switching to b prints "AUTID: 7"; setting b again prints nothing; removing 7 moves to
    // a and prints "AUTID: 3".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AUTID: 7\nAUTID: 3\n");
    EXPECT_EQ(runner.applications().applicationContext(QString()).get(), a.get());
}

TEST_F(RunnerContexts, RemovingCurrentWithoutRealAppidsFallsBackToDefault)
{
    const auto current = makeContext(5, QStringLiteral("main"));
    const auto zero = makeContext(0, QStringLiteral("zero"));
    // appids 0 and -3 stay in the list but are skipped when a successor is chosen, so the current
    // context moves to the default, which has appid 9.
    const auto errorCode = makeContext(-3, QStringLiteral("failed"));
    const auto fallback = makeContext(9, QStringLiteral("default"));
    runner.contexts().add(zero);
    runner.contexts().add(current);
    runner.contexts().add(errorCode);
    // The default context is set without being added to the list of AUTs.
    runner.contexts().setDefaultContext(fallback);
    ASSERT_TRUE(runner.applications().setApplicationContext(current));

    runner.configuration().ideMode = true;
    testing::internal::CaptureStdout();
    runner.applications().removeApplicationContext(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AUTID: 9\n");
    EXPECT_EQ(runner.applications().applicationContext(QString()).get(), fallback.get());
    // Only zero and errorCode remain listed.
    EXPECT_EQ(runner.applications().applicationContextList().size(), 2);
    // The script's handle outlives the list entry and no longer names a process.
    EXPECT_EQ(current->pid, -1);
    EXPECT_FALSE(runner.applications().isRunning(current));
}

TEST_F(RunnerContexts, RemovingTheDefaultAutClearsTheDefault)
{
    const auto context = makeContext(4, QStringLiteral("a"));
    runner.contexts().add(context);
    runner.contexts().setDefaultContext(context);
    // Removing the default's appid replaces the default with an empty context (appid -1).
    runner.applications().removeApplicationContext(4);
    EXPECT_EQ(runner.applications().defaultApplicationContext()->appid, -1);
    // Removing an unknown appid changes nothing.
    runner.applications().removeApplicationContext(42);
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
}

TEST_F(RunnerContexts, SocketOfAnAutOutlivesItsContext)
{
    runner.contexts().add(makeContext(3, QStringLiteral("a"), g_socketA));
    runner.contexts().add(makeContext(4, QStringLiteral("b"), g_socketB));
    // Sockets are looked up by appid.
    EXPECT_EQ(runner.contexts().socket(3), g_socketA);

    runner.applications().removeApplicationContext(3);
    EXPECT_EQ(runner.contexts().socket(3), g_socketA);
    EXPECT_EQ(runner.contexts().socket(4), g_socketB);
    // An unknown appid gives nullptr here, unlike find(), which returns an empty context.
    EXPECT_EQ(runner.contexts().socket(5), nullptr);
}

TEST_F(RunnerContexts, ScopedContextRestoresThePreviousOne)
{
    const auto main = makeContext(3, QStringLiteral("main"));
    const auto sender = makeContext(4, QStringLiteral("sender"));
    runner.contexts().add(main);
    runner.contexts().add(sender);
    ASSERT_TRUE(runner.applications().setApplicationContext(main));

    runner.configuration().ideMode = true;
    testing::internal::CaptureStdout();
    {
        // The scope makes sender current for its lifetime, and its destructor switches back to
        // main.
        ScopedApplicationContext scope(runner.contexts(), sender);
        EXPECT_TRUE(scope.isActive());
        EXPECT_EQ(runner.applications().applicationContext(QString()).get(), sender.get());
    }
    EXPECT_EQ(runner.applications().applicationContext(QString()).get(), main.get());

    // An invalid context (here: no process id yet) is not switched to.
    const auto unregistered = makeContext(5, QStringLiteral("new"));
    // makeContext gave this context pid 1005; resetting the pid is its only difference from a
    // valid context.
    unregistered->pid = -1;
    {
        ScopedApplicationContext scope(runner.contexts(), unregistered);
        // The scope reports that it did not switch, and the current context is left as it was.
        EXPECT_FALSE(scope.isActive());
        EXPECT_EQ(runner.applications().applicationContext(QString()).get(), main.get());
    }
    EXPECT_EQ(runner.applications().applicationContext(QString()).get(), main.get());
    // Temporary switches are silent.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(RunnerContexts, ObjectModelsCannotBeHeldWithoutRemoteInspector)
{
    // With no remote inspector installed, both hold and release report failure.
    EXPECT_FALSE(runner.remoteModel().hold());
    EXPECT_FALSE(runner.remoteModel().release());
}

TEST_F(RunnerContexts, OperationsOfLaterStagesFailWithAPlainReason)
{
    // With null arguments the call returns a result carrying an error text, and it leaves the list
    // of AUTs untouched.
    EXPECT_FALSE(runner.recordScreen(nullptr, nullptr).errorText().isEmpty());
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
}

// name becomes the test name suffix, entries is the input, accepted is the expected return value,
// and indices is the expected stored list.
struct ScenarioCase
{
    const char *name;
    QStringList entries;
    bool accepted;
    std::vector<unsigned> indices;
};

class ScenarioIndices : public ::testing::TestWithParam<ScenarioCase>
{
};

TEST_P(ScenarioIndices, ParsesUnsignedDecimalsOrNothing)
{
    Runner runner(ApplicationStarterMode);
    // Stale indices from an earlier call must not survive a rejected list.
    ASSERT_TRUE(runner.setScenarioIndices({QStringLiteral("9")}));
    EXPECT_EQ(runner.setScenarioIndices(GetParam().entries), GetParam().accepted);
    // After a refused list the stored indices are empty rather than the earlier {9}; an empty
    // input is accepted and also stores nothing.
    EXPECT_EQ(runner.configuration().scenarioIndices, GetParam().indices);
}

// "10" parses as decimal 10. "-1", "0x10" and a null string are each refused, and one bad entry
// refuses the whole list. The lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Runner, ScenarioIndices,
    ::testing::Values(ScenarioCase{"Valid", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}, true,
                                   {1, 2, 10}},
                      ScenarioCase{"Empty", {}, true, {}},
                      ScenarioCase{"BadSecond", {QStringLiteral("1"), QStringLiteral("two")}, false, {}},
                      ScenarioCase{"Negative", {QStringLiteral("-1")}, false, {}},
                      ScenarioCase{"Hex", {QStringLiteral("0x10")}, false, {}},
                      ScenarioCase{"Blank", {QString()}, false, {}}),
    [](const ::testing::TestParamInfo<ScenarioCase> &param) { return std::string(param.param.name); });

struct WebCase
{
    const char *name;
    QString aut;
    QStringList wrappers;
    QString expectedAut;
};

class WebCheck : public ::testing::TestWithParam<WebCase>
{
};

TEST_P(WebCheck, WebTestWithoutAutUsesTheWebHook)
{
    Runner runner(ApplicationStarterMode);
    // The AUT and the wrappers are set directly, before the check runs.
    runner.configuration().aut = GetParam().aut;
    runner.configuration().defaultWrappers = GetParam().wrappers;
    runner.applyWebCheck();
    EXPECT_EQ(runner.configuration().aut, GetParam().expectedAut);
}

// An empty AUT with "Web" anywhere among the wrappers becomes the webhook name, and an AUT that is
// already set is kept. The "web" case shows that the wrapper match is case-sensitive. Without Web,
// the AUT stays empty.
INSTANTIATE_TEST_SUITE_P(
    Runner, WebCheck,
    ::testing::Values(WebCase{"WebWithoutAut", {}, {QStringLiteral("Qt"), QStringLiteral("Web")},
                              QStringLiteral("__pravik__webhook")},
                      WebCase{"WebWithAut", QStringLiteral("browser"), {QStringLiteral("Web")},
                              QStringLiteral("browser")},
                      WebCase{"LowerCaseWeb", {}, {QStringLiteral("web")}, {}},
                      WebCase{"NoWeb", {}, {QStringLiteral("Qt")}, {}}),
    [](const ::testing::TestParamInfo<WebCase> &param) { return std::string(param.param.name); });

TEST(RunnerConfiguration, TestCaseQueries)
{
    Runner runner(ApplicationStarterMode);
    // A new runner has no script, so all three queries give empty strings.
    EXPECT_EQ(runner.currentTestCase(), QString());
    EXPECT_EQ(runner.testSuiteName(), QString());
    EXPECT_EQ(runner.currentDevice(), QString());

    runner.configuration().testCaseScript = QFileInfo(QStringLiteral("/suites/suite_addressbook/tst_add/test.js"));
    EXPECT_EQ(runner.currentTestCase(), QStringLiteral("/suites/suite_addressbook/tst_add/test.js"));
    // The suite name is the directory two levels above the script: test.js sits in tst_add, which
    // sits in suite_addressbook.
    EXPECT_EQ(runner.testSuiteName(), QStringLiteral("suite_addressbook"));

    runner.configuration().launcherArguments = QStringList{QStringLiteral("--x"), QStringLiteral("--device"),
                                                           QStringLiteral("emu1"), QStringLiteral("--device"),
                                                           QStringLiteral("emu2")};
    // The value after the first "--device" is returned (emu1); the second pair is ignored.
    EXPECT_EQ(runner.currentDevice(), QStringLiteral("emu1"));
    runner.configuration().launcherArguments = QStringList{QStringLiteral("--device")};
    // A trailing "--device" with no value after it gives an empty string.
    EXPECT_EQ(runner.currentDevice(), QString());
}

TEST(RunnerConfiguration, EmbeddedModeNamesItsTestCase)
{
    // The static test case name is saved and restored around the embedded runner, so whatever that
    // run leaves there does not reach later tests.
    const QString saved = TestSettingsType::s_testCaseName;
    {
        Runner runner(EmbeddedMode);
        EXPECT_EQ(runner.testCaseName(), QStringLiteral("<embedded>"));
        // Installing the remote model gives the process-wide inspector a registry while the runner
        // lives.
        runner.remoteModel().install();
        EXPECT_NE(Inspector::self()->registry(), nullptr);
    }
    TestSettingsType::s_testCaseName = saved;
    // Nothing of the ended run stays in the object model that scripts' objects reach.
    EXPECT_EQ(Inspector::self()->registry(), nullptr);
}

TEST(RunnerConfiguration, DispatcherThreadStopsWithTheRunner)
{
    // QCoreApplication needs argc and argv that outlive it; the name sits in a mutable array
    // because argv is char*, and argv ends with nullptr.
    int argc = 1;
    char name[] = "runner_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // With these arguments the test expects TestCaseMode and debug level 1. The empty AUT string
    // together with the "Web" wrapper triggers the web check.
    auto runner = std::make_unique<Runner>(QStringList{QStringLiteral("xml2,/tmp/report.xml")}, QString(),
                                           QStringList{QStringLiteral("Qt"), QStringLiteral("Web")},
                                           QStringList{QStringLiteral("data.tsv")}, true);
    EXPECT_EQ(runner->runnerMode(), TestCaseMode);
    EXPECT_EQ(runner->configuration().debugLevel, 1);
    EXPECT_EQ(runner->configuration().testData, QStringList{QStringLiteral("data.tsv")});
    // A generator name and its target are joined with a comma; an empty target leaves only the
    // name, as with "stdout".
    runner->addReportGenerator(QStringLiteral("html"), QStringLiteral("out"));
    runner->addReportGenerator(QStringLiteral("stdout"), QString());
    EXPECT_EQ(runner->configuration().reportGenerators,
              (QStringList{QStringLiteral("xml2,/tmp/report.xml"), QStringLiteral("html,out"), QStringLiteral("stdout")}));
    // The constructor runs the web check on what it was given.
    EXPECT_EQ(runner->configuration().aut, QStringLiteral("__pravik__webhook"));

    // The dispatcher thread is already running once the constructor returns.
    QThread *thread = runner->dispatcherThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->isRunning());
    std::atomic<bool> finished{false};
    // DirectConnection runs the lambda in the finishing thread itself, so no event loop is needed
    // to deliver it. The flag is atomic because it is written there and read here.
    QObject::connect(thread, &QThread::finished, thread, [&finished] { finished = true; }, Qt::DirectConnection);

    runner->remoteModel().install();
    // Destroying the runner must stop the dispatcher thread before the destructor returns, since
    // finished is checked right after; the inspector registry is cleared as well.
    runner.reset();
    EXPECT_TRUE(finished);
    EXPECT_EQ(Inspector::self()->registry(), nullptr);
}

} // namespace
} // namespace Pravik
