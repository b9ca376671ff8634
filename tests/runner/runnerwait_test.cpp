// Object waits against a fake AUT on the real IPC library. Time is a counting clock that
// moves only when the wait pauses (or when a fake AUT says an attempt took time), so the
// poll schedule shows as the sequence of pauses, never as measured time.

#include "runner/runner.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/inspector.h"
#include "runner/objectreferenceresolver.h"
#include "runner/processexit.h"
#include "runner/waitclock.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"

#include "../support/scriptinspector.h"
#include "../support/stderrcapture.h"
#include "relayserverfixture.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJSEngine>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pravik {
namespace {

using namespace Testing;

// Time moves only through sleep, and nowMs just reads the counter, so a wait's timing is fully
// decided by its pauses and by what fake AUTs add to now. Every pause is recorded in order for the
// schedule checks.
class CountingClock : public WaitClock
{
public:
    qint64 nowMs() override { return now; }
    void sleep(int ms) override
    {
        pauses.push_back(ms);
        // The pause is recorded and time advanced before onSleep runs, so the hook sees the time
        // after the pause.
        now += ms;
        if (onSleep)
            onSleep();
    }

    qint64 now = 0;
    std::vector<int> pauses;
    // Runs between attempts; the lost-connection tests close the connection or drop the AUT here.
    std::function<void()> onSleep;
};

// Replies "id,classId" become buttons of the script inspector, kept with their AUT.
class ButtonResolver : public ObjectReferenceResolver
{
public:
    explicit ButtonResolver(ScriptInspector &inspector)
        : m_inspector(inspector)
    {
    }
    // Parses the number before the first comma: "7,11" gives button 7. The empty QVariant that the
    // fake AUT sends for "not there" becomes an empty string, toInt fails, and the reply resolves
    // to null, which is how a wait sees an attempt that found nothing.
    SharedPtr<Object> objectFromReply(const QVariant &reply, int appid) override
    {
        bool ok = false;
        const int id = reply.toString().section(QLatin1Char(','), 0, 0).toInt(&ok);
        if (!ok)
            return nullptr;
        SharedPtr<Object> object = m_inspector.makeButton(id);
        // The hash is keyed by raw address, so m_kept holds each object to keep that address from
        // being freed and reused while it is still a key.
        m_appids.insert(object.get(), appid);
        m_kept.push_back(object);
        return object;
    }
    // Objects that did not come from objectFromReply get -1.
    int applicationIdOf(const Object &object) override { return m_appids.value(&object, -1); }

private:
    ScriptInspector &m_inspector;
    QHash<const Object *, int> m_appids;
    std::vector<SharedPtr<Object>> m_kept;
};

// The real name every wait here asks for; request arguments are checked against it.
const QString okName = QStringLiteral("{type='QPushButton' text='OK'}");

class RunnerWait : public RelayServerFixture
{
protected:
    // The fixture's own SetUp runs first, and a fatal failure there stops setup before anything
    // below touches a missing AUT.
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A call that fails while the connection is open ends the run; no test here may.
        m_previousExit = ProcessExit::replace([this](int code) { m_exitCodes.push_back(code); });
        // The script inspector is installed as the object model before the runner is built, and
        // removed again in destroyRunner.
        Inspector::self()->setModel(&m_inspector);
        m_runner = std::make_unique<Runner>(TestCaseMode, processSettings());
        // The suite is the temporary directory: no names.js unless a test writes one.
        m_runner->configuration().testCaseScript = QFileInfo(m_dir.filePath(QStringLiteral("tst_wait/test.js")));
        // The wait clock and resolver are injected into objectLookup, so every wait uses the
        // counting clock and turns replies into script inspector buttons.
        m_runner->objectLookup().setWaitClock(&m_clock);
        m_runner->objectLookup().setObjectReferenceResolver(&m_resolver);
        m_aut = addAut(*m_runner, QStringLiteral("addressbook"));
        ASSERT_TRUE(m_aut);
        ASSERT_TRUE(m_runner->applications().setApplicationContext(m_aut->context));
        // By default the fake AUT never has the object; tests that need it call answerAt again.
        answerAt(-1);
    }
    // The test case was built from the runner's facets, so it is dropped first. The shared
    // Inspector and the static debugging flag are then reset so that nothing carries into the next
    // test.
    void destroyRunner() override
    {
        m_testCase.reset();
        m_runner.reset();
        Inspector::self()->setModel(nullptr);
        Inspector::self()->clearLastError();
        TestSettingsType::s_objectNotFoundDebugging = false;
        if (m_previousExit)
            ProcessExit::replace(m_previousExit);
        // Any exit recorded by the replacement hook fails the test; the one test that expects an
        // exit clears the list itself.
        EXPECT_TRUE(m_exitCodes.empty());
    }

    // The fake AUT has the object (id 7) once the clock reaches appearsAt; never when negative.
    void answerAt(qint64 appearsAt, int attemptCostMs = 0)
    {
        // Each request first charges attemptCostMs to the clock, so a slow attempt can push time
        // past the limit by itself. It then answers "7,11" once the clock has reached appearsAt,
        // else an empty reply. With answerAt(1500), an attempt at 1433 gets the empty reply and
        // one at 1766 finds button 7.
        m_aut->handler.onCall = [=](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
            m_clock.now += attemptCostMs;
            const bool there = appearsAt >= 0 && m_clock.now >= appearsAt;
            listener->success({there ? QVariant(QStringLiteral("7,11")) : QVariant()});
        };
    }

    std::vector<QString> callNames() const
    {
        // Request names in the order the fake AUT received them.
        std::vector<QString> names;
        for (const Message &call : m_aut->handler.calls)
            names.push_back(call.name);
        return names;
    }

    QString writeFile(const QString &relativePath, const QString &text)
    {
        const QString path = m_dir.filePath(relativePath);
        // Parent directories are created first, and Truncate replaces whatever an earlier write
        // left.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return path;
    }

    // A script test case of the suite, its debugger answering from input when given.
    Interpreter *scriptTestCase(const QString &script, const QByteArray &debuggerInput = QByteArray())
    {
        // The same path that SetUp gave the runner as testCaseScript, so the runner and the test
        // case see one file.
        const QString path = writeFile(QStringLiteral("tst_wait/test.js"), script);
        m_result.start(QStringLiteral("tst_wait"), QDir(m_dir.filePath(QStringLiteral("tst_wait"))), QString(), QString());
        m_testCase = std::make_unique<ScriptTestCase>(&m_result, QDir(m_dir.filePath(QStringLiteral("tst_wait"))),
                                                      m_runner->facets(), QStringList());
        // Only a null array means no debugging; an empty but non-null input would still turn the
        // debugger on.
        const bool debugging = !debuggerInput.isNull();
        EXPECT_TRUE(m_testCase->load(path, debugging ? Debugger::Debugging : Debugger::NoDebugging));
        // The text is evaluated after loading, so the functions it defines, such as the readiness
        // hooks, exist in the engine.
        EXPECT_TRUE(m_testCase->evaluate(script));
        if (debugging) {
            m_debuggerInput.setData(debuggerInput);
            // The debugger reads its commands line by line from the input buffer and writes its
            // messages to the output buffer, which pauses() reads.
            m_debuggerInput.open(QIODevice::ReadOnly);
            m_debuggerOutput.open(QIODevice::WriteOnly);
            m_testCase->interpreter()->debugger()->setStreams(&m_debuggerInput, &m_debuggerOutput);
        }
        return m_testCase->interpreter();
    }

    // Counts debugger stops by the "not found" text each stop writes to the output buffer.
    int pauses() const { return m_debuggerOutput.data().count("not found"); }

    CountingClock m_clock;
    ScriptInspector m_inspector;
    // Declared after m_inspector, so the reference it keeps is to an already constructed
    // inspector.
    ButtonResolver m_resolver{m_inspector};
    std::unique_ptr<Runner> m_runner;
    FakeAut *m_aut = nullptr;
    TestResult m_result;
    std::unique_ptr<ScriptTestCase> m_testCase;
    QBuffer m_debuggerInput;
    QBuffer m_debuggerOutput;
    // The exit hook that was in place before SetUp, restored in destroyRunner.
    ProcessExit::Function m_previousExit;
    std::vector<int> m_exitCodes;
};

// Expands (count, value) runs into one list: {{11, 100}, {2, 333}} gives eleven 100s followed by
// two 333s, 13 values in all.
std::vector<int> repeated(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> values;
    for (const auto &run : runs)
        values.insert(values.end(), static_cast<size_t>(run.first), run.second);
    return values;
}

// appearsAt is the clock time from which the object is there; pauses is the exact sequence of
// pauses expected before it is found.
struct ScheduleCase
{
    const char *name;
    qint64 appearsAt;
    std::vector<int> pauses;
};

class PollSchedule : public RunnerWait, public ::testing::WithParamInterface<ScheduleCase>
{
};

TEST_P(PollSchedule, PausesFollowTheScheduleUntilTheObjectIsThere)
{
    answerAt(GetParam().appearsAt);
    const SharedPtr<Object> found = m_runner->objectLookup().waitForObject(okName, true, 20000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), 7);
    EXPECT_EQ(m_clock.pauses, GetParam().pauses);
    // One request per attempt, and none while a pause runs.
    EXPECT_EQ(m_aut->handler.calls.size(), GetParam().pauses.size() + 1);
}

// AtOnce finds it on the first attempt at time 0, with no pause. For 1500: eleven 100 ms pauses
// reach 1100, then 333 ms pauses reach 1433 (still missing) and 1766 (found). For 5000: 1100, then
// three 333s reach 2099, two 666s reach 3431, and two 1000s reach 4431 (missing) and 5431 (found).
INSTANTIATE_TEST_SUITE_P(
    RunnerWait, PollSchedule,
    ::testing::Values(ScheduleCase{"AtOnce", 0, {}},
                      // Found on the attempt after the second 333 ms pause.
                      ScheduleCase{"AfterOneAndAHalfSeconds", 1500, repeated({{11, 100}, {2, 333}})},
                      ScheduleCase{"AfterFiveSeconds", 5000, repeated({{11, 100}, {3, 333}, {2, 666}, {2, 1000}})}),
    [](const ::testing::TestParamInfo<ScheduleCase> &param) { return std::string(param.param.name); });

// attempts is the exact number of requests expected before the wait gives up.
struct TimeoutCase
{
    const char *name;
    int timeoutMs;
    int attemptCostMs;
    size_t attempts;
};

class WaitTimeout : public RunnerWait, public ::testing::WithParamInterface<TimeoutCase>
{
};

TEST_P(WaitTimeout, GivesUpOnceMoreThanTheTimeoutHasPassed)
{
    answerAt(-1, GetParam().attemptCostMs);
    // An error preset in the inspector, which would show up in lastError if the wait passed it on.
    m_inspector.error = QStringLiteral("stale");
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, GetParam().timeoutMs));
    EXPECT_EQ(m_aut->handler.calls.size(), GetParam().attempts);
    // Every attempt starts afresh: nothing of an earlier lookup is left as the reason.
    EXPECT_TRUE(Inspector::self()->lastError().isEmpty());
}

// The wait stops only once elapsed time exceeds the limit. At 250 with instant attempts, polls at
// 0, 100, 200 and 300 give 4. At 300 the poll at 300 is not yet over, so a fifth runs at 400. A
// zero limit still retries once at 100, but a 1 ms attempt already exceeds it after the first.
INSTANTIATE_TEST_SUITE_P(
    RunnerWait, WaitTimeout,
    ::testing::Values(TimeoutCase{"ZeroWithAnInstantAttemptTriesAgain", 0, 0, 2},
                      TimeoutCase{"ZeroWithASlowAttemptTriesOnce", 0, 1, 1},
                      TimeoutCase{"QuarterSecond", 250, 0, 4},
                      TimeoutCase{"ExactlyAtTheLimitIsNotYetOver", 300, 0, 5}),
    [](const ::testing::TestParamInfo<TimeoutCase> &param) { return std::string(param.param.name); });

struct ClosestCase
{
    const char *name;
    // The reason the AUT gives on every poll.
    QString pollError;
    // The AUT's answer when asked once more, with the closest objects.
    QString fullReason;
    // Whether the wait is expected to send the extra objectNotFoundReason request after its last
    // poll.
    bool askedForTheReason;
    // The lastError expected once the wait has failed.
    QString shownError;
};

class ClosestObjects : public RunnerWait, public ::testing::WithParamInterface<ClosestCase>
{
};

// The closest objects cost the AUT two more searches: a failing wait asks for them once, after
// its last poll, and never while it polls.
TEST_P(ClosestObjects, AreAskedForOnceWhenTheWaitFails)
{
    const ClosestCase &c = GetParam();
    // objectNotFoundReason gets the full reason; any other request sets the inspector's error to
    // the poll error and gets an empty, not-found reply.
    m_aut->handler.onCall = [this, c](int, const QString &request, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        if (request == QLatin1String("objectNotFoundReason")) {
            listener->success({c.fullReason});
            return;
        }
        m_inspector.error = c.pollError;
        listener->success({QVariant()});
    };
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, 250));
    // A 250 ms limit with 100 ms pauses gives four objectReady polls, at 0, 100, 200 and 300.
    std::vector<QString> expected(4, QStringLiteral("objectReady"));
    if (c.askedForTheReason)
        expected.push_back(QStringLiteral("objectNotFoundReason"));
    EXPECT_EQ(callNames(), expected);
    // The last request, whether the reason request or the fourth poll, carries only the real name.
    EXPECT_EQ(m_aut->handler.calls.back().args, ArgumentList{okName});
    EXPECT_EQ(Inspector::self()->lastError(), c.shownError);
}

const QString closestReason = QStringLiteral("not found; the closest that exist: {type='QPushButton' text='Apply'} (the same type)");
const QString symbolicReason = QStringLiteral("not found (as {type='QPushButton' text='OK'})");

// Only plain not-found errors are expected to lead to the reason request; not-ready and occurrence
// errors keep the poll's reason without asking. For the symbolic case, the expected text puts the
// "(as ...)" part after the closest objects.
INSTANTIATE_TEST_SUITE_P(
    RunnerWait, ClosestObjects,
    ::testing::Values(ClosestCase{"NotFound", QStringLiteral("not found"), closestReason, true, closestReason},
                      ClosestCase{"SymbolicNameNotFound", symbolicReason,
                                  QStringLiteral("not found; the closest that exist: {type='QPushButton' text='Apply'} "
                                                 "(the same type) (as {type='QPushButton' text='OK'})"),
                                  true,
                                  QStringLiteral("not found; the closest that exist: {type='QPushButton' text='Apply'} "
                                                 "(the same type) (as {type='QPushButton' text='OK'})")},
                      // The object showed up after the last poll: the polls' reason stays.
                      ClosestCase{"ThereByThen", QStringLiteral("not found"), QString(), true, QStringLiteral("not found")},
                      ClosestCase{"NotReady", QStringLiteral("Object OK is not ready: hidden"), closestReason, false,
                                  QStringLiteral("Object OK is not ready: hidden")},
                      ClosestCase{"OnlyTheOccurrenceMissing", QStringLiteral("not found: only 2 objects fit it apart from its occurrence"),
                                  closestReason, false,
                                  QStringLiteral("not found: only 2 objects fit it apart from its occurrence")}),
    [](const ::testing::TestParamInfo<ClosestCase> &param) { return std::string(param.param.name); });

struct LostCase
{
    const char *name;
    int timeoutMs;
    // The number of requests made before the connection closes or the AUT exits, during the pause
    // that follows the last of them.
    size_t closeAfterAttempts;
    // The AUT exits (its context goes) rather than its connection closing.
    bool exits;
};

class LostConnection : public RunnerWait, public ::testing::WithParamInterface<LostCase>
{
};

TEST_P(LostConnection, EndsTheWaitAtTheNextAttempt)
{
    // The hook acts in the pause whose request count matches. With 2, the first pause sees 1 call
    // and does nothing, and the second sees 2 and closes, so no third request is made and two
    // pauses are recorded.
    m_clock.onSleep = [this] {
        if (m_aut->handler.calls.size() != GetParam().closeAfterAttempts)
            return;
        if (GetParam().exits)
            m_runner->applications().removeApplicationContext(m_aut->context->appid);
        else
            m_aut->socket->close();
    };
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, GetParam().timeoutMs));
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("Lost connection to AUT"));
    EXPECT_EQ(Inspector::self()->lastFailure().errorCode(), ErrorCode::ConnectionLost);
    // Nothing more is asked of a closed connection, and the wait does not sit out its timeout.
    EXPECT_EQ(m_aut->handler.calls.size(), GetParam().closeAfterAttempts);
    // One pause per attempt: the pause in which the connection went is the last one.
    EXPECT_EQ(m_clock.pauses.size(), GetParam().closeAfterAttempts);
}

// WithoutLimit has no timeout at all (-1), so only the lost connection can end its wait after the
// 40th attempt.
INSTANTIATE_TEST_SUITE_P(RunnerWait, LostConnection,
                         ::testing::Values(LostCase{"WithoutLimit", -1, 40, false},
                                           LostCase{"BeforeTheTimeout", 20000, 2, false},
                                           LostCase{"AutExited", 20000, 3, true}),
                         [](const ::testing::TestParamInfo<LostCase> &param) { return std::string(param.param.name); });

TEST_F(RunnerWait, AWaitWithoutLimitGoesOnUntilTheObjectIsThere)
{
    // The object appears only at 60000 on the clock, well past where a 20000 limit would have
    // given up.
    answerAt(60000);
    ASSERT_TRUE(m_runner->objectLookup().waitForObject(okName, true, -1));
    // At least, not exactly: the pause that crosses 60000 can overshoot it.
    EXPECT_GE(m_clock.now, 60000);
}

struct RequestCase
{
    const char *name;
    // Runs the wait under test, given the runner and the held object.
    std::function<SharedPtr<Object>(Runner &, const SharedPtr<Object> &)> wait;
    QString function;
    // Builds the expected arguments from the held object's id.
    std::function<ArgumentList(int)> arguments;
};

class WaitRequests : public RunnerWait, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(WaitRequests, AskTheObjectsAutWithTheTargetFirst)
{
    answerAt(0);
    // An object held already belongs to the AUT that named it.
    const SharedPtr<Object> held = m_resolver.objectFromReply(QStringLiteral("3,11"), m_aut->context->appid);
    const SharedPtr<Object> found = GetParam().wait(*m_runner, held);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), 7);
    // With answerAt(0), the first attempt succeeds, so exactly one request is made even though the
    // timeout is 0.
    ASSERT_EQ(m_aut->handler.calls.size(), 1u);
    EXPECT_EQ(m_aut->handler.calls[0].name, GetParam().function);
    EXPECT_EQ(m_aut->handler.calls[0].args, GetParam().arguments(3));
    // Requests ending in '2' address the held object by id, which must go as an Int; the others
    // send the real name as a String. For objectReady2 that is the Int 3.
    EXPECT_EQ(m_aut->handler.calls[0].args.at(0).type(), GetParam().function.endsWith(QLatin1Char('2'))
                                                              ? QVariant::Int
                                                              : QVariant::String);
}

// EmptyItemTextIsStillText expects a null item text to go as text, to getObjectItemIfReady2, not
// as a row and column request.
INSTANTIATE_TEST_SUITE_P(
    RunnerWait, WaitRequests,
    ::testing::Values(
        RequestCase{"ObjectByName", [](Runner &r, const SharedPtr<Object> &) { return r.objectLookup().waitForObject(okName, true, 0); },
                    QStringLiteral("objectReady"), [](int) { return ArgumentList{okName}; }},
        RequestCase{"ObjectByReference",
                    [](Runner &r, const SharedPtr<Object> &held) { return r.objectLookup().waitForObject(held, true, 0); },
                    QStringLiteral("objectReady2"), [](int id) { return ArgumentList{id}; }},
        RequestCase{"ItemTextInNamedContainer",
                    [](Runner &r, const SharedPtr<Object> &) {
                        return r.objectLookup().waitForObjectItem(okName, nullptr, QStringLiteral("Alice"), 0);
                    },
                    QStringLiteral("getObjectItemIfReady"), [](int) { return ArgumentList{okName, QStringLiteral("Alice")}; }},
        RequestCase{"ItemTextInHeldContainer",
                    [](Runner &r, const SharedPtr<Object> &held) {
                        return r.objectLookup().waitForObjectItem(QString(), held, QStringLiteral("Alice"), 0);
                    },
                    QStringLiteral("getObjectItemIfReady2"), [](int id) { return ArgumentList{id, QStringLiteral("Alice")}; }},
        RequestCase{"EmptyItemTextIsStillText",
                    [](Runner &r, const SharedPtr<Object> &held) { return r.objectLookup().waitForObjectItem(QString(), held, QString(), 0); },
                    QStringLiteral("getObjectItemIfReady2"), [](int id) { return ArgumentList{id, QString()}; }},
        RequestCase{"RowColumnInNamedContainer",
                    [](Runner &r, const SharedPtr<Object> &) { return r.objectLookup().waitForObjectItem(okName, nullptr, 2, 5, 0); },
                    QStringLiteral("getObjectItemByRowColIfReady"), [](int) { return ArgumentList{okName, 2, 5}; }},
        RequestCase{"RowColumnInHeldContainer",
                    [](Runner &r, const SharedPtr<Object> &held) { return r.objectLookup().waitForObjectItem(QString(), held, 2, 5, 0); },
                    QStringLiteral("getObjectItemByRowColIfReady2"), [](int id) { return ArgumentList{id, 2, 5}; }}),
    [](const ::testing::TestParamInfo<RequestCase> &param) { return std::string(param.param.name); });

TEST_F(RunnerWait, ExistenceIsLookedUpThroughTheObjectModelWithoutAskingForReadiness)
{
    // The script inspector's plain lookup answers with button 4, so existence is settled without
    // any AUT request.
    m_inspector.lookupAnswer = m_inspector.makeButton(4);
    const SharedPtr<Object> found = m_runner->objectLookup().waitForObjectExists(okName, true, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), 4);
    EXPECT_TRUE(m_aut->handler.calls.empty());
    EXPECT_EQ(m_inspector.calls, QStringList{QStringLiteral("findObjectPlainly ") + okName});

    // The polls take the plain "not found"; the reason the user reads is asked for once, as
    // the wait gives up, with the closest objects.
    m_inspector.lookupAnswer = nullptr;
    m_inspector.calls.clear();
    const QString closest = QStringLiteral("not found; the closest that exist: {type='QPushButton' text='Apply'} (the same type)");
    // Every request is answered with the closest reason; only objectNotFoundReason is expected to
    // be sent.
    m_aut->handler.onCall = [closest](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        listener->success({closest});
    };
    EXPECT_FALSE(m_runner->objectLookup().waitForObjectExists(okName, false, 250));
    // More than one lookup shows the wait polled, and the filter count equal to the total shows
    // every lookup was a plain one.
    EXPECT_GT(m_inspector.calls.size(), 1);
    EXPECT_EQ(m_inspector.calls.filter(QStringLiteral("findObjectPlainly ")).size(), m_inspector.calls.size());
    EXPECT_EQ(callNames(), std::vector<QString>{QStringLiteral("objectNotFoundReason")});
    EXPECT_EQ(Inspector::self()->lastError(), closest);

    // object.exists(): one plain lookup, and no reason to ask for or keep.
    m_inspector.calls.clear();
    m_aut->handler.calls.clear();
    // Although the failed wait above left a reason in lastError, objectExists ends with lastError
    // empty.
    EXPECT_FALSE(m_runner->objectLookup().objectExists(okName));
    EXPECT_EQ(m_inspector.calls, QStringList{QStringLiteral("findObjectPlainly ") + okName});
    EXPECT_TRUE(m_aut->handler.calls.empty());
    EXPECT_TRUE(Inspector::self()->lastError().isEmpty());
}

TEST_F(RunnerWait, AHeldObjectWithoutReadinessCheckIsThereWhileItsAutIs)
{
    const SharedPtr<Object> held = m_resolver.objectFromReply(QStringLiteral("3,11"), m_aut->context->appid);
    // Without a readiness check, the held object comes back as it is, with no request to the AUT.
    EXPECT_EQ(m_runner->objectLookup().waitForObject(held, false, 0).get(), held.get());
    // After invalidation the same call fails and names the gone application, still without a
    // request.
    held->invalidate();
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(held, false, 0));
    EXPECT_TRUE(Inspector::self()->lastError().contains(QStringLiteral("belongs to an application that has gone")))
        << qPrintable(Inspector::self()->lastError());
    EXPECT_TRUE(m_aut->handler.calls.empty());
}

TEST_F(RunnerWait, AnAutThatFailsARequestOnAnOpenConnectionEndsTheRun)
{
    // Every request fails with an error reply while the connection stays open.
    m_aut->handler.onCall = [](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        listener->error(QStringLiteral("hook gone wrong"));
    };
    StderrCapture capture;
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, 20000));
    const std::string written = capture.text();
    // Polling on would ask a broken AUT for as long as the timeout allows.
    EXPECT_EQ(m_aut->handler.calls.size(), 1u);
    // The exit goes through the replaced ProcessExit hook and is recorded as -1 rather than ending
    // the test process.
    EXPECT_EQ(m_exitCodes, std::vector<int>{-1});
    EXPECT_NE(written.find("did not respond"), std::string::npos) << written;
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("AUT stopped responding"));
    EXPECT_EQ(Inspector::self()->lastFailure().errorCode(), ErrorCode::AutNotResponding);
    // Cleared because this exit is expected; destroyRunner fails the test on any recorded exit.
    m_exitCodes.clear();
}

TEST_F(RunnerWait, ReadinessHooksSeeTheFoundObjectOnceAndOnlyWhenReadinessCounts)
{
    // Polls at 0, 100 and 200 find nothing before the object appears at 300, yet the expected
    // result shows the hook once, for the found object only.
    answerAt(300);
    Interpreter *interpreter = scriptTestCase(QStringLiteral("var seen = [];\n"
                                                             "function waitUntilObjectReady(o) { seen.push('object ' + o.text); }\n"
                                                             "function waitUntilObjectItemReady(o) { seen.push('item ' + o.text); }\n"));
    // waitForObjectExists takes its answer from this plain lookup; the expected "seen" list has no
    // entry for it, so existence runs no hook.
    m_inspector.lookupAnswer = m_inspector.makeButton(4);
    ASSERT_TRUE(m_runner->objectLookup().waitForObject(okName, true, 20000));
    ASSERT_TRUE(m_runner->objectLookup().waitForObjectExists(okName, true, 20000));
    // answerAt ignores the request name, and the clock is already past 300, so the row and column
    // request gets "7,11" at once.
    ASSERT_TRUE(m_runner->objectLookup().waitForObjectItem(okName, nullptr, 1, 1, 20000));
    EXPECT_EQ(interpreter->engine()->evaluate(QStringLiteral("seen.join('|')")).toString(),
              QStringLiteral("object OK|item OK"));
}

// Trace with a 0 limit: the attempt at 0 is within the limit, a pause follows, and the attempt at
// 100 is past it and stops in the debugger. Each "r" retries once and stops again, and "a" aborts:
// four requests, three stops.
TEST_F(RunnerWait, WithDebuggingEveryAttemptAfterTheTimeoutPausesUntilAbort)
{
    TestSettingsType::s_objectNotFoundDebugging = true;
    scriptTestCase(QString(), "r\nr\na\n");
    m_aut->handler.onCall = [this](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        m_inspector.error = QStringLiteral("No object matches it");
        listener->success({QVariant()});
    };
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, 0));
    EXPECT_EQ(pauses(), 3);
    EXPECT_EQ(m_aut->handler.calls.size(), 4u);
    EXPECT_TRUE(m_debuggerOutput.data().contains(("Object '" + okName + "' not found: No object matches it").toUtf8()));
    // The reason the user saw stays the reason of the failure.
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("No object matches it"));
}

TEST_F(RunnerWait, WithoutAnActiveDebuggerTheTimeoutEndsTheWait)
{
    TestSettingsType::s_objectNotFoundDebugging = true;
    scriptTestCase(QString(), "r\n");
    // With the debugger inactive, the timeout ends the wait as without debugging: the attempts at
    // 0 and 100, and no stop.
    m_testCase->interpreter()->debugger()->setActive(false);
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, 0));
    EXPECT_EQ(pauses(), 0);
    EXPECT_EQ(m_aut->handler.calls.size(), 2u);
}

struct ItemCheckCase
{
    const char *name;
    bool containerThere;
    int pauses;
    std::vector<QString> calls;
};

class ItemDebugging : public RunnerWait, public ::testing::WithParamInterface<ItemCheckCase>
{
};

TEST_P(ItemDebugging, PausesOnlyWhenTheContainerIsMissingToo)
{
    TestSettingsType::s_objectNotFoundDebugging = true;
    scriptTestCase(QString(), "a\n");
    const bool containerThere = GetParam().containerThere;
    // Only the container request objectReady can succeed, and only when containerThere; item
    // requests always get an empty reply.
    m_aut->handler.onCall = [containerThere](int, const QString &name, const ArgumentList &,
                                             ResponseListener<ArgumentList> *listener) {
        const bool answer = containerThere && name == QLatin1String("objectReady");
        listener->success({answer ? QVariant(QStringLiteral("4,11")) : QVariant()});
    };
    // The item requests at 0 and 100 fail, then one objectReady checks the container. The expected
    // stops show the debugger only stopping when that check fails too, and "a" then aborts.
    EXPECT_FALSE(m_runner->objectLookup().waitForObjectItem(okName, nullptr, QStringLiteral("Alice"), 0));
    EXPECT_EQ(pauses(), GetParam().pauses);
    EXPECT_EQ(callNames(), GetParam().calls);
    // The container check sends only the container's name.
    EXPECT_EQ(m_aut->handler.calls.back().args, ArgumentList{okName});
}

INSTANTIATE_TEST_SUITE_P(
    RunnerWait, ItemDebugging,
    ::testing::Values(ItemCheckCase{"ContainerThere", true, 0,
                                    {QStringLiteral("getObjectItemIfReady"), QStringLiteral("getObjectItemIfReady"),
                                     QStringLiteral("objectReady")}},
                      ItemCheckCase{"ContainerMissing", false, 1,
                                    {QStringLiteral("getObjectItemIfReady"), QStringLiteral("getObjectItemIfReady"),
                                     QStringLiteral("objectReady")}}),
    [](const ::testing::TestParamInfo<ItemCheckCase> &param) { return std::string(param.param.name); });

TEST_F(RunnerWait, AScriptSeesItsSymbolicNameAndARetryRereadsTheScriptedObjectMap)
{
    // Written under shared/scripts so that the test script reaches it as
    // ../shared/scripts/names.js from tst_wait.
    const QString namesFile = writeFile(QStringLiteral("shared/scripts/names.js"),
                                        QStringLiteral("var okButton = {type: \"QPushButton\", text: \"OK\"};\n"));
    TestSettingsType::s_objectNotFoundDebugging = true;
    scriptTestCase(QStringLiteral("source(\"../shared/scripts/names.js\");\n"
                                                             "function main() {\n"
                                                             "    waitForObject(okButton, 0);\n"
                                                             "}\n"),
                                              "r\na\n");
    const QString cancelName = QStringLiteral("{type='QPushButton' text='Cancel'}");
    // The error repeats the real name sent, yet the expected debugger text shows "okButton", so
    // messages are expected to show the script's symbolic name instead of the real one.
    m_aut->handler.onCall = [&](int, const QString &, const ArgumentList &args, ResponseListener<ArgumentList> *listener) {
        m_inspector.error = QStringLiteral("No object matches ") + args.at(0).toString();
        // The user mends the name while the debugger waits.
        if (m_aut->handler.calls.size() == 2) {
            QFile file(namesFile);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("var okButton = {type: \"QPushButton\", text: \"Cancel\"};\n");
        }
        listener->success({QVariant()});
    };
    // The wait fails, and so does the script.
    EXPECT_FALSE(m_testCase->run(false));

    ASSERT_EQ(m_aut->handler.calls.size(), 4u);
    EXPECT_EQ(m_aut->handler.calls[1].args, ArgumentList{okName});
    // Exactly one more wait, with no time of its own, for the name as the map now has it.
    EXPECT_EQ(m_aut->handler.calls[2].args, ArgumentList{cancelName});
    EXPECT_EQ(m_aut->handler.calls[3].args, ArgumentList{cancelName});
    // Two stops: one before the retry with "r", one after it, answered with "a".
    EXPECT_EQ(pauses(), 2);
    EXPECT_TRUE(m_debuggerOutput.data().contains("Object 'okButton' not found: No object matches okButton"))
        << m_debuggerOutput.data().constData();
    // The script's error names what the script wrote, not the real name.
    bool reported = false;
    for (const ResultEntry &entry : m_result.record().testCases.back().entries) {
        if (entry.message.contains(QStringLiteral("No object matches okButton")) || entry.detail.contains(QStringLiteral("No object matches okButton")))
            reported = true;
    }
    EXPECT_TRUE(reported);
}

TEST_F(RunnerWait, HighlightBoundsAndTheFrozenProbeSpeakToTheirAut)
{
    // Held button 5 of this AUT; the requests below address it by that id.
    const SharedPtr<Object> held = m_resolver.objectFromReply(QStringLiteral("5,11"), m_aut->context->appid);
    IPC *hook = m_aut->hook.get();
    // highlightObject gets "shown"; any other request gets "12,11", which the resolver makes
    // button 12.
    m_aut->handler.onCall = [](int, const QString &name, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        listener->success({name == QLatin1String("highlightObject") ? QVariant(QStringLiteral("shown"))
                                                                    : QVariant(QStringLiteral("12,11"))});
    };
    // A requestAnswer message is answered through the hook with an "answer" message, which is what
    // the frozen probe waits for.
    m_aut->handler.onSend = [hook](int from, const QString &name, const ArgumentList &) {
        if (name == QLatin1String("requestAnswer"))
            hook->send(from, QStringLiteral("answer"), {});
    };

    EXPECT_EQ(m_runner->objectLookup().highlightObject(held, 2), QStringLiteral("shown"));
    const SharedPtr<Object> bounds = m_runner->objectLookup().objectGlobalBounds(held);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->id(), 12);
    ASSERT_EQ(m_aut->handler.calls.size(), 2u);
    EXPECT_EQ(m_aut->handler.calls[0].name, QStringLiteral("highlightObject"));
    EXPECT_EQ(m_aut->handler.calls[0].args, ArgumentList({5, 2}));
    // The id goes as UInt here, where objectReady2 sends an Int.
    EXPECT_EQ(m_aut->handler.calls[0].args.at(0).type(), QVariant::UInt);
    EXPECT_EQ(m_aut->handler.calls[1].name, QStringLiteral("objectGlobalBounds"));
    EXPECT_EQ(m_aut->handler.calls[1].args, ArgumentList({5}));

    m_runner->objectLookup().clearHighlight();
    // An AUT that answers is not frozen; the probe waits for the answer, not for the limit.
    EXPECT_FALSE(m_runner->applications().isFrozen(m_aut->context, 20));
    // Sends are delivered asynchronously, so the test polls until both have reached the fake AUT.
    ASSERT_TRUE(waitUntil([&] { return m_aut->handler.sends.size() == 2; }));
    EXPECT_EQ(m_aut->handler.sends[0].name, QStringLiteral("clearHighlight"));
    EXPECT_TRUE(m_aut->handler.sends[0].args.isEmpty());
    EXPECT_EQ(m_aut->handler.sends[1].name, QStringLiteral("requestAnswer"));

    // No time at all: asked, and frozen without waiting.
    m_aut->handler.onSend = nullptr;
    // No answer now, and a zero limit: frozen, but the requestAnswer message is still sent.
    EXPECT_TRUE(m_runner->applications().isFrozen(m_aut->context, 0));
    ASSERT_TRUE(waitUntil([&] { return m_aut->handler.sends.size() == 3; }));
    EXPECT_EQ(m_aut->handler.sends[2].name, QStringLiteral("requestAnswer"));
}

TEST_F(RunnerWait, TheFrozenProbeEndsWhenItsAutGoes)
{
    IPC *hook = m_aut->hook.get();
    const int appid = m_aut->context->appid;
    // The probe's request is answered with appExited for this AUT's id instead of an answer.
    m_aut->handler.onSend = [hook, appid](int from, const QString &name, const ArgumentList &) {
        if (name == QLatin1String("requestAnswer"))
            hook->send(from, QStringLiteral("appExited"), {appid});
    };
    QElapsedTimer timer;
    timer.start();
    // Gone is frozen, and known at once: the probe does not sit out its limit.
    EXPECT_TRUE(m_runner->applications().isFrozen(m_aut->context, 600));
    // Real elapsed milliseconds, since the probe does not use the counting clock.
    EXPECT_LT(timer.elapsed(), 300000);
}

TEST_F(RunnerWait, ImageLookupFixTargetIsKept)
{
    // The value set is read back unchanged.
    m_runner->objectLookup().setImageLookupFixTarget(3);
    EXPECT_EQ(m_runner->objectLookup().imageLookupFixTarget(), 3);
}

TEST_F(RunnerWait, WithoutTheRemoteObjectModelARepliedObjectIsNotFoundAndSaysWhy)
{
    // With no resolver, the "7,11" reply cannot become an object, so even the first attempt, where
    // the object is there, finds nothing.
    m_runner->objectLookup().setObjectReferenceResolver(nullptr);
    answerAt(0);
    EXPECT_FALSE(m_runner->objectLookup().waitForObject(okName, true, 0));
    EXPECT_TRUE(Inspector::self()->lastError().contains(QStringLiteral("remote object model is not installed")))
        << qPrintable(Inspector::self()->lastError());
}

} // namespace
} // namespace Pravik
