// The runner's connections against a real relay server in this process, with fake AUTs
// written on the IPC library.

#include "objectmodel/inspector.h"
#include "runner/runsession.h"
#include "runner/runnersocket.h"
#include "shared/installationprefix.h"
#include "testlib/testsettingstype.h"

#include "../support/scopedenvironment.h"
#include "relayserverfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Pravik;
using namespace Pravik::Testing;

namespace {

// Records the broadcasts the session is given.
class BroadcastRecordingSession : public RunSession, private RunMode
{
public:
    // Registers the session as its own RunMode, so that broadcasts reach the broadcastReceived
    // override below. RunMode is inherited privately and only reachable through setMode.
    explicit BroadcastRecordingSession(const ProcessSettings &process, RunnerMode mode = TestCaseMode)
        : RunSession(mode, process)
    {
        setMode(this);
    }
    // RunMode is the second base, so it is destroyed before RunSession. Clearing the mode first
    // stops RunSession's destructor from reaching a destroyed RunMode.
    ~BroadcastRecordingSession() override { setMode(nullptr); }
    // Each entry is a broadcast in arrival order, holding sender appid, name and arguments.
    std::vector<Message> broadcasts;
    // Optional hook, called with the broadcast's name after it is recorded. It runs while the
    // runner is inside its own event handling, so tests can act in the middle of a call.
    std::function<void(const QString &)> onBroadcast;

private:
    bool broadcastReceived(const AutAddress &address, const QString &name, const ArgumentList &args) override
    {
        broadcasts.push_back({address.appid, name, args});
        if (onBroadcast)
            onBroadcast(name);
        return false;
    }
};

using RunnerSocketTest = RunnerFixture<BroadcastRecordingSession>;

TEST_F(RunnerSocketTest, SendsCallsAndBroadcastsReachTheirPeersWithTheirArguments)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    const int appid = aut->context->appid;
    // runnerId is the runner side's IPC app id. Each send the AUT receives must carry it as the
    // sender.
    const int runnerId = aut->socket->ipc()->appId();

    // send and broadcast return 1 here, one for each connection reached. Further down, an appid
    // without a connection gets 0.
    EXPECT_EQ(m_runner->connections().send(appid, QStringLiteral("testSuiteVersion"), {3}), 1);
    EXPECT_EQ(m_runner->connections().send(appid, QStringLiteral("initDone"), {}), 1);
    EXPECT_EQ(m_runner->connections().broadcast(QStringLiteral("log"), {appid, QStringLiteral("<b>started</b>")}), 1);
    ASSERT_TRUE(waitUntil([&] { return aut->handler.sends.size() == 2 && aut->handler.broadcasts.size() == 1; }));
    EXPECT_EQ(aut->handler.sends[0].name, QStringLiteral("testSuiteVersion"));
    EXPECT_EQ(aut->handler.sends[0].args, ArgumentList({3}));
    EXPECT_EQ(aut->handler.sends[0].from, runnerId);
    EXPECT_EQ(aut->handler.sends[1].name, QStringLiteral("initDone"));
    EXPECT_TRUE(aut->handler.sends[1].args.isEmpty());
    EXPECT_EQ(aut->handler.broadcasts[0].name, QStringLiteral("log"));
    EXPECT_EQ(aut->handler.broadcasts[0].args, ArgumentList({appid, QStringLiteral("<b>started</b>")}));

    // getPID is answered with 4242. Every other name is answered with an error, which makes call
    // return an invalid value and set failed.
    aut->handler.onCall = [](int, const QString &name, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        if (name == QLatin1String("getPID"))
            listener->success({4242});
        else
            listener->error(QStringLiteral("no such function"));
    };
    bool failed = false;
    EXPECT_EQ(m_runner->connections().call(appid, QStringLiteral("getPID"), {}, &failed).toInt(), 4242);
    EXPECT_FALSE(failed);
    ASSERT_EQ(aut->handler.calls.size(), 1u);
    EXPECT_TRUE(aut->handler.calls[0].args.isEmpty());
    EXPECT_FALSE(m_runner->connections().call(appid, QStringLiteral("autInfo"), {QStringLiteral("nothing")}, &failed).isValid());
    EXPECT_TRUE(failed);

    // The server answers the runner's own calls, and each connection took the server's
    // response timeout over.
    EXPECT_EQ(m_runner->connections().call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}).toString(),
              QStringLiteral("7"));
    EXPECT_EQ(aut->socket->ipc()->responseTimeout(), 7);
    EXPECT_EQ(m_runner->connections().defaultSocket()->ipc()->responseTimeout(), 7);
    // An application without a connection: nothing is sent and the error flag stays clear.
    failed = false;
    EXPECT_EQ(m_runner->connections().send(appid + 100, QStringLiteral("initDone"), {}), 0);
    EXPECT_FALSE(m_runner->connections().call(appid + 100, QStringLiteral("getPID"), {}, &failed).isValid());
    EXPECT_FALSE(failed);
}

TEST_F(RunnerSocketTest, TheRunnerRefusesCallsAndHearsBroadcasts)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    bool failed = false;
    // Every peer's broadcast reaches the runner's handler with the sender's appid.
    aut->hook->send(AsyncIPC::BroadcastAddress, QStringLiteral("hello"), {7});
    ASSERT_TRUE(waitUntil([&] { return !m_runner->broadcasts.empty(); }));
    EXPECT_EQ(m_runner->broadcasts[0].name, QStringLiteral("hello"));
    EXPECT_EQ(m_runner->broadcasts[0].args, ArgumentList({7}));
    EXPECT_EQ(m_runner->broadcasts[0].from, aut->context->appid);

    // A call the runner cannot serve comes back as an error, not as an empty success.
    aut->hook->call(QStringLiteral("whatever"), {}, &failed);
    EXPECT_TRUE(failed);
}

TEST_F(RunnerSocketTest, MessagesOfAnotherAutWaitWhileTheCurrentContextIsFixatedAndFollowInOrder)
{
    FakeAut *first = addAut(QStringLiteral("first"));
    FakeAut *second = addAut(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    // "first" becomes the current context, so the fixation below holds only the other AUT's
    // messages.
    ASSERT_TRUE(m_runner->applications().setApplicationContext(first->context));

    m_runner->connections().fixateCurrentContext(true);
    // Three messages from the second AUT are queued in order. None of them takes effect yet: no
    // answer is recorded and no sanity message is pending.
    second->hook->send(QStringLiteral("sanityCheckFailed"), {QStringLiteral("older")});
    second->hook->send(QStringLiteral("answer"), {});
    second->hook->send(QStringLiteral("sanityCheckFailed"), {QStringLiteral("newer")});
    ASSERT_TRUE(waitUntil([&] { return m_runner->connections().queuedSendCount() == 3; }));
    EXPECT_FALSE(m_runner->autQueries().answered());
    EXPECT_TRUE(m_runner->lifecycle().pendingSanityMessage().isEmpty());

    // The current AUT is heard at once.
    first->hook->send(QStringLiteral("sanityCheckFailed"), {QStringLiteral("current")});
    ASSERT_TRUE(waitUntil([&] { return !m_runner->lifecycle().pendingSanityMessage().isEmpty(); }));
    EXPECT_EQ(m_runner->lifecycle().pendingSanityMessage(), QStringLiteral("current"));
    EXPECT_EQ(m_runner->connections().queuedSendCount(), 3);

    // Blocking holds every AUT; releasing the fixation alone does not replay.
    m_runner->connections().blockProcessSend(true);
    m_runner->connections().fixateCurrentContext(false);
    first->hook->send(QStringLiteral("answer"), {});
    ASSERT_TRUE(waitUntil([&] { return m_runner->connections().queuedSendCount() == 4; }));
    EXPECT_FALSE(m_runner->autQueries().answered());

    // Unblocking replays all four in arrival order. "newer" came after "older", so it is the
    // pending sanity message, and the queue is empty.
    m_runner->connections().blockProcessSend(false);
    EXPECT_EQ(m_runner->connections().queuedSendCount(), 0);
    EXPECT_TRUE(m_runner->autQueries().answered());
    EXPECT_EQ(m_runner->lifecycle().pendingSanityMessage(), QStringLiteral("newer"));
}

TEST_F(RunnerSocketTest, AConnectionWithoutAListedContextIsNotHeldByTheFixation)
{
    FakeAut *first = addAut(QStringLiteral("first"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(m_runner->applications().setApplicationContext(first->context));
    FakeAut *second = addAut(QStringLiteral("second"));
    ASSERT_TRUE(second);
    // The second AUT keeps its connection but its context is taken off the list. The fixation
    // therefore does not hold its message, and nothing is queued.
    m_runner->applications().removeApplicationContext(second->context->appid);

    m_runner->connections().fixateCurrentContext(true);
    second->hook->send(QStringLiteral("answer"), {});
    ASSERT_TRUE(waitUntil([&] { return m_runner->autQueries().answered(); }));
    EXPECT_EQ(m_runner->connections().queuedSendCount(), 0);
    m_runner->connections().fixateCurrentContext(false);
}

TEST_F(RunnerSocketTest, ALostServerConnectionReachesTheRunner)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    // Losing the connection to the relay server ends the run: the runner starts its teardown once
    // the socket is seen to close.
    m_server->stop();
    ASSERT_TRUE(waitUntil([&] { return !aut->socket->isOpen(); }));
    // The run ends: its teardown starts ("closing connection" goes to standard error).
    ASSERT_TRUE(waitUntil([&] { return m_runner->isTearingDown(); }));
}

TEST_F(RunnerSocketTest, ACallBackWithoutARunningScriptIsAnsweredAtOnce)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    // The last argument, 99, comes back as the only argument of callBackCompleted. In TestCaseMode
    // no "not handled" line is logged.
    aut->hook->send(QStringLiteral("callBack"), {QStringLiteral("onClicked"), 17, aut->context->appid, 99});
    ASSERT_TRUE(waitUntil([&] { return aut->handler.hasSend(QStringLiteral("callBackCompleted")); }));
    EXPECT_EQ(aut->handler.sends.back().args, ArgumentList({99}));
    EXPECT_FALSE(logged(QStringLiteral("Runner: callBack is not handled yet")));
}

TEST_F(RunnerSocketTest, AnEmbeddedCallBackIsAnsweredAndTheCurrentContextStays)
{
    // The static test case name is saved and restored at the end, so later tests in this process
    // see the value from before.
    const QString savedName = TestSettingsType::s_testCaseName;
    // The old session is destroyed before the embedded one is made, so only one session exists at
    // a time.
    m_runner.reset();
    m_runner = std::make_unique<BroadcastRecordingSession>(processSettings(), EmbeddedMode);
    FakeAut *first = addAut(QStringLiteral("first"));
    FakeAut *second = addAut(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(m_runner->applications().setApplicationContext(first->context));

    // The callBack comes from the second AUT while the first is current. It is answered with its
    // last argument, and the current context stays the first.
    second->hook->send(QStringLiteral("callBack"), {QStringLiteral("onClicked"), 17, second->context->appid, 5});
    ASSERT_TRUE(waitUntil([&] { return second->handler.hasSend(QStringLiteral("callBackCompleted")); }));
    EXPECT_EQ(second->handler.sends.back().args, ArgumentList({5}));
    // Running script functions is not there yet, and says so.
    EXPECT_TRUE(logged(QStringLiteral("Runner: callBack is not handled yet")));
    EXPECT_EQ(m_runner->contexts().current().get(), first->context.get());
    // The fake AUTs are dropped before the session is destroyed, and both happen before the name
    // is restored.
    m_auts.clear();
    m_runner.reset();
    TestSettingsType::s_testCaseName = savedName;
}

TEST_F(RunnerSocketTest, ADelayedFinishReplacesTheCallResult)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    IPC *hook = aut->hook.get();
    // Each call is answered with "first" right after a waitForFinish message. With two arguments,
    // a timer then sends waitForFinishDone carrying args[0] after args[1] milliseconds, and that
    // value replaces the result the call returns.
    aut->handler.onCall = [hook](int from, const QString &, const ArgumentList &args,
                                 ResponseListener<ArgumentList> *listener) {
        hook->send(from, QStringLiteral("waitForFinish"), {});
        listener->success({QStringLiteral("first")});
        if (args.size() == 2) {
            const QVariant last = args.at(0);
            QTimer::singleShot(args.at(1).toInt(), hook,
                               [hook, from, last] { hook->send(from, QStringLiteral("waitForFinishDone"), {last}); });
        }
    };
    bool failed = false;
    // Finished right behind the reply, and finished while the runner waits.
    for (int delayMs : {0, 100}) {
        EXPECT_EQ(m_runner->connections().call(aut->context->appid, QStringLiteral("type"), {QStringLiteral("final"), delayMs}, &failed)
                      .toString(),
                  QStringLiteral("final"))
            << delayMs;
        EXPECT_FALSE(failed);
        EXPECT_FALSE(m_runner->connections().isWaitingForFinish());
    }
    EXPECT_FALSE(logged(QStringLiteral("Delayed finish return value lost")));

    // No "waitForFinishDone": the wait ends after the response timeout with the call's own result.
    aut->socket->ipc()->setResponseTimeout(1);
    EXPECT_EQ(m_runner->connections().call(aut->context->appid, QStringLiteral("type"), {}, &failed).toString(),
              QStringLiteral("first"));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(m_runner->connections().isWaitingForFinish());

    // A late "waitForFinishDone" finds no call to give its value to.
    aut->hook->send(QStringLiteral("waitForFinishDone"), {3});
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Delayed finish return value lost")); }));

    // The connection closes during the wait: the call returns what it got, and the wait ends
    // with it. The broadcast comes behind the reply, so it is handled while the runner waits.
    aut->socket->ipc()->setResponseTimeout(60);
    RunnerSocket *runnerSide = aut->socket;
    // Closing the runner-side socket from inside the broadcast handler closes the connection while
    // the call is still waiting for the finish.
    m_runner->onBroadcast = [runnerSide](const QString &name) {
        if (name == QLatin1String("closeNow"))
            runnerSide->close();
    };
    aut->handler.onCall = [hook](int from, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *listener) {
        hook->send(from, QStringLiteral("waitForFinish"), {});
        listener->success({QStringLiteral("first")});
        hook->send(AsyncIPC::BroadcastAddress, QStringLiteral("closeNow"), {});
    };
    EXPECT_EQ(m_runner->connections().call(aut->context->appid, QStringLiteral("type"), {}, &failed).toString(),
              QStringLiteral("first"));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(m_runner->connections().isWaitingForFinish());
    // Closing one AUT's connection does not tear the run down.
    EXPECT_FALSE(m_runner->isTearingDown());
}

TEST_F(RunnerSocketTest, ACallLostWithItsAutSaysSoUnlessTheCrashWasReportedFirst)
{
    struct Case
    {
        const char *label;
        FunctionCallResult<void> before;
        ErrorCode code;
        QString text;
    };
    // With no earlier error, the lost call reports ConnectionLost. If an AUT crash was reported
    // first, that error is kept instead.
    const Case cases[] = {
        {"no error before", FunctionCallResult<void>(), ErrorCode::ConnectionLost, QStringLiteral("Lost connection to AUT")},
        {"crash reported first", FunctionCallResult<void>::failure(ErrorCode::AutCrashed, QStringLiteral("AUT Crashed")),
         ErrorCode::AutCrashed, QStringLiteral("AUT Crashed")},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh AUT, because the previous one's connection is closed.
        FakeAut *aut = addAut(QStringLiteral("addressbook"));
        ASSERT_TRUE(aut) << c.label;
        RunnerSocket *runnerSide = aut->socket;
        m_runner->onBroadcast = [runnerSide](const QString &name) {
            if (name == QLatin1String("closeNow"))
                runnerSide->close();
        };
        // The AUT never answers: its connection closes under the call.
        IPC *hook = aut->hook.get();
        // The handler never answers, so the call is still waiting when the broadcast closes its
        // connection.
        aut->handler.onCall = [hook](int, const QString &, const ArgumentList &, ResponseListener<ArgumentList> *) {
            hook->send(AsyncIPC::BroadcastAddress, QStringLiteral("closeNow"), {});
        };
        // The Inspector singleton's last error is set before each call, so each case starts from a
        // known state.
        Inspector::self()->setLastError(c.before);
        EXPECT_FALSE(m_runner->connections().call(aut->context->appid, QStringLiteral("type"), {}).isValid()) << c.label;
        const FunctionCallResult<void> error = Inspector::self()->lastFailure();
        EXPECT_EQ(error.errorCode(), c.code) << c.label;
        EXPECT_EQ(error.errorText(), c.text) << c.label;
        // The run goes on without that AUT.
        EXPECT_FALSE(m_runner->isTearingDown()) << c.label;
    }
    // The singleton's error is cleared so it does not carry over into later tests.
    Inspector::self()->clearLastError();
}

// The wrappers' descriptor data an AUT asks for, and that a script asks for the current AUT.
TEST_F(RunnerSocketTest, DescriptorDataOfTheAutsWrappersOrOfTheOneAskedFor)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    ASSERT_TRUE(m_runner->applications().setApplicationContext(aut->context));
    // Creates parent folders as needed and replaces any earlier file.
    const auto write = [&](const QString &relativePath, const QByteArray &contents) {
        const QString path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    };
    // What the AUT was sent, once a marker sent last has arrived.
    const auto sendsUpToMarker = [&] {
        // Messages on one connection arrive in order, so seeing the marker means every earlier
        // send has arrived. The marker is popped and the record is cleared for the next step.
        m_runner->connections().send(aut->context->appid, QStringLiteral("marker"), {});
        EXPECT_TRUE(waitUntil([&] { return aut->handler.hasSend(QStringLiteral("marker")); }));
        std::vector<Message> sends = aut->handler.sends;
        sends.pop_back();
        aut->handler.sends.clear();
        return sends;
    };
    // User settings are looked up under m_dir/user for this test only. The ScopedEnvironment
    // restores the old value when it goes out of scope.
    ScopedEnvironment settings("PRAVIK_USER_SETTINGS_DIR", m_dir.filePath(QStringLiteral("user")).toLocal8Bit());
    write(QStringLiteral("user/ver1/qtwrapper_descriptors.xml"), "<qt/>");
    write(QStringLiteral("user/ver1/qtwrapper_user_descriptors.xml"), "<qt-user/>");
    write(QStringLiteral("user/ver1/webwrapper_descriptors.xml"), "<web/>");
    m_runner->configuration().defaultWrappers = QStringList{QStringLiteral("Qt")};
    const int appid = aut->context->appid;
    // The installation's own file (the build's etc/ has one) comes first.
    QList<QByteArray> installed;
    // The installation's own descriptor file is optional. When it is absent, only the user files
    // are expected.
    QFile shipped(installationPrefix() + QStringLiteral("/etc/qtwrapper_descriptors.xml"));
    if (shipped.open(QIODevice::ReadOnly))
        installed << shipped.readAll();

    // Each send must be objectDescriptorData with exactly one argument. A message without
    // arguments contributes an empty array, so the comparison still fails instead of crashing.
    auto descriptors = [](const std::vector<Message> &sends) {
        QList<QByteArray> data;
        for (const Message &message : sends) {
            EXPECT_EQ(message.name, QStringLiteral("objectDescriptorData"));
            EXPECT_EQ(message.args.size(), 1);
            data << (message.args.isEmpty() ? QByteArray() : message.args.at(0).toByteArray());
        }
        return data;
    };

    // Asked by the AUT, for its own wrappers.
    aut->hook->send(QStringLiteral("requestDescriptorData"), {appid, QString()});
    // An empty wrapper name selects the default wrappers. For "Qt" that is the installed file, if
    // any, then the user's descriptors file, then the user's own additions, sent one message per
    // file.
    ASSERT_TRUE(waitUntil([&] { return aut->handler.sends.size() == size_t(installed.size() + 2); }));
    EXPECT_EQ(descriptors(sendsUpToMarker()), installed + QList<QByteArray>({"<qt/>", "<qt-user/>"}));

    // A wrapper named explicitly counts alone.
    aut->hook->send(QStringLiteral("requestDescriptorData"), {appid, QStringLiteral("Web")});
    ASSERT_TRUE(waitUntil([&] { return aut->handler.sends.size() == 1; }));
    EXPECT_EQ(descriptors(sendsUpToMarker()), QList<QByteArray>({"<web/>"}));

    // Asked by the script for the current AUT; a name that leads elsewhere reads nothing.
    m_runner->objectLookup().sendObjectDescriptorData(-1, QString());
    m_runner->objectLookup().sendObjectDescriptorData(appid, QStringLiteral("../ver1/qt"));
    EXPECT_EQ(descriptors(sendsUpToMarker()), installed + QList<QByteArray>({"<qt/>", "<qt-user/>"}));
}

// expected must appear in the log. notExpected must not appear, and an empty notExpected skips
// that check.
struct MessageCase
{
    const char *label;
    QString name;
    ArgumentList args;
    QString expected;
    QString notExpected;
};

class RunnerMessageTest : public RunnerSocketTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(RunnerMessageTest, LogsWhatTheMessageLeadsTo)
{
    FakeAut *aut = addAut(QStringLiteral("addressbook"));
    ASSERT_TRUE(aut);
    const MessageCase &c = GetParam();
    aut->hook->send(c.name, c.args);
    // On timeout, the whole log is printed to show what was logged instead.
    ASSERT_TRUE(waitUntil([&] { return logged(c.expected); })) << qPrintable(logText());
    if (!c.notExpected.isEmpty()) {
        EXPECT_FALSE(logged(c.notExpected));
    }
}

// Messages that reach the "not handled" fallback log this line, with %1 replaced by the message
// name.
const QString kNotHandled = QStringLiteral("Runner: %1 is not handled yet");
const QString kMalformedCoverage = QStringLiteral(
    "Runner::uiCoverageDataReceived: Malformed record of UIAbstraction::StreamType 1, ignored: the record ends early "
    "or is malformed");

// A wrong argument count is logged under the message's own name and stops there, so the "not
// handled" fallback is not reached. In the coverage cases, a record with both numbers changed
// reports the stream-type error and not the version error. The last case gets past both checks,
// and "x" is then rejected as too short.
INSTANTIATE_TEST_SUITE_P(
    Messages, RunnerMessageTest,
    ::testing::Values(
        MessageCase{"RequestAutConnectionWithoutArgument", QStringLiteral("requestAUTConnection"), {},
                    QStringLiteral("Runner::processSend: F_RequestAUTConnection: number of arguments wrong!"),
                    kNotHandled.arg(QStringLiteral("requestAUTConnection"))},
        MessageCase{"DescriptorRequestWithOneArgument", QStringLiteral("requestDescriptorData"), {1},
                    QStringLiteral("Runner::processSend: F_RequestDescriptorData: number of arguments wrong!"),
                    kNotHandled.arg(QStringLiteral("requestDescriptorData"))},
        MessageCase{"DescriptorRequestWithAnUnusableWrapperName", QStringLiteral("requestDescriptorData"),
                    {1, QStringLiteral(":Window")},
                    QStringLiteral("Runner: no object descriptor data for the wrapper name ':Window': only letters, "
                                   "digits, '_' and '-' are allowed"),
                    QString()},
        MessageCase{"LogResultWithOneArgument", QStringLiteral("logResult"), {1},
                    QStringLiteral("Runner::processSend: F_LogResult: number of arguments wrong!"),
                    kNotHandled.arg(QStringLiteral("logResult"))},
        MessageCase{"LogResultWithFourArguments", QStringLiteral("logResult"), {1, QStringLiteral("d"), QStringLiteral("m"), 4},
                    QStringLiteral("Runner::processSend: F_LogResult: number of arguments wrong!"),
                    kNotHandled.arg(QStringLiteral("logResult"))},
        MessageCase{"RecordingSubmittedWithoutArgument", QStringLiteral("recordingSubmitted"), {},
                    QStringLiteral("Runner::processSend: F_RecordingSubmitted: number of arguments wrong!"),
                    kNotHandled.arg(QStringLiteral("recordingSubmitted"))},
        MessageCase{"SanityCheckWithTwoArguments", QStringLiteral("sanityCheckFailed"), {QStringLiteral("a"), QStringLiteral("b")},
                    QStringLiteral("Runner::processSend: F_SanityCheckFailed: number of arguments wrong!"), QString()},
        MessageCase{"CoverageWithThreeArguments", QStringLiteral("uiCoverageData"), {1, 1, 1},
                    QStringLiteral("Runner::processSend: F_UiCoverageData: number of arguments wrong!"),
                    kMalformedCoverage},
        MessageCase{"CoverageStreamTypeIsCheckedBeforeVersion", QStringLiteral("uiCoverageData"), {1, 2, 0, QByteArray("x")},
                    QStringLiteral("Runner::processSend: F_UiCoverageData: unknown UIAbstraction::StreamType"),
                    QStringLiteral("Runner::processSend: F_UiCoverageData: unsupported UIAbstraction::StreamVersion")},
        MessageCase{"CoverageOfAnotherVersion", QStringLiteral("uiCoverageData"), {1, 2, 1, QByteArray("x")},
                    QStringLiteral("Runner::processSend: F_UiCoverageData: unsupported UIAbstraction::StreamVersion"),
                    kMalformedCoverage},
        MessageCase{"CoverageRecordReachesTheStores", QStringLiteral("uiCoverageData"), {1, 1, 1, QByteArray("x")},
                    kMalformedCoverage, QString()}),
    [](const ::testing::TestParamInfo<MessageCase> &param) { return std::string(param.param.label); });

} // namespace

namespace {

// This test has no fixture, so it makes its own QCoreApplication and needs no relay server.
TEST(RunnerWithoutServer, EmbeddedRunnerGoesOnOverAConnectionThatIsNeverOpen)
{
    int argc = 1;
    char name[] = "runner_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // A port that nothing listens on any more.
    quint16 port = 0;
    {
        // The probe listens only to get a free port. It closes at the end of its scope, so nothing
        // is listening there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    ProcessSettings process;
    process.serverHost = QStringLiteral("127.0.0.1");
    process.serverPort = port;
    {
        // MessageCapture collects the logged lines that logged() checks below.
        const MessageCapture messages;
        RunSession runner(EmbeddedMode, process);
        // The default socket exists even though it never connected. Asking again returns the same
        // object, not a new attempt.
        RunnerSocket *socket = runner.connections().defaultSocket();
        ASSERT_TRUE(socket);
        EXPECT_FALSE(socket->isOpen());
        EXPECT_EQ(runner.connections().defaultSocket(), socket);
        // With the socket not open, send and broadcast reach no connection and return 0.
        EXPECT_EQ(runner.connections().send(QStringLiteral("close"), {}), 0);
        EXPECT_EQ(runner.connections().broadcast(QStringLiteral("log"), {1, QStringLiteral("x")}), 0);
        // A failed call to the server takes the fatal path, which an embedded runner only
        // reports; without an interpreter as a warning.
        EXPECT_FALSE(runner.connections().call(QStringLiteral("info"), {QStringLiteral("responseTimeout"), QString()}).isValid());
        EXPECT_TRUE(logged(QStringLiteral("The AUT '' did not respond to network communication.  "
                                          "(AUT stopped responding)")));
        EXPECT_FALSE(runner.isTearingDown());
        // Reading from the never-opened socket is part of the test and must return normally.
        runner.readDataFromSocket();
    }
}

} // namespace
