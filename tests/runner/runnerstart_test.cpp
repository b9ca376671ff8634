// Starting and attaching AUTs from a script: the exact messages the runner exchanges with a
// scripted server and AUT, the failures it reports, and one start through the real server.

#include "runner/errorcodes.h"

#include "barelifecycle.h"
#include "runnerprotocol.h"
#include "support/serverthread.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <signal.h>
#include <string>

namespace Pravik {
namespace {

using namespace Testing;

// The command line most starts here use. Its first word becomes the context's name, and the whole
// string becomes its commandLine and appears twice in the start's log text.
const QString kAut = QStringLiteral("addressbook --lang de");

// Adds nothing of its own: the tests use the members inherited from RunnerProtocolTest, such as
// m_server, m_dir, m_exitCodes, makeRunner and waitUntil.
class RunnerStart : public RunnerProtocolTest
{
};

// Sets every source of start arguments at once, then pins down the exact "run" arguments, the
// order of the set-up messages on the AUT's connection, the log broadcast and the fields of the
// resulting context.
TEST_F(RunnerStart, StartSendsTheStartArgumentsThenSetsTheAutUpAndAsksAboutIt)
{
    Runner &runner = makeRunner();
    // The file is written inside its own scope so that QFile closes and flushes it before the
    // runner reads it. The spaces around "=" do not survive: the expected arguments carry
    // "$$$GREETING=hello world".
    const QString environmentFile = m_dir.filePath(QStringLiteral("aut.env"));
    {
        QFile file(environmentFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GREETING = hello world\n");
    }
    runner.configuration().environmentFile = QFileInfo(environmentFile);
    runner.configuration().environmentVariables = QStringList{QStringLiteral("EXTRA=1")};
    // This wrapper shows up in the expected arguments right after "--wrapper".
    runner.configuration().defaultWrappers = QStringList{QStringLiteral("Qt")};
    runner.configuration().testSuiteVersion = 3;
    // Left empty: the AUT starts in its program's directory.
    runner.configuration().cwd = QString();
    // The suite's launcher and its two arguments meet the configuration's own launcher argument.
    // The expected list keeps the suite's "-v", drops "--device-id=suite" and puts
    // "--device-id=mine" after "-v".
    ProcessSettings suite = runner.processSettings();
    suite.defaultLauncher = QStringLiteral("adb");
    suite.defaultLauncherArguments = QStringList{QStringLiteral("--device-id=suite"), QStringLiteral("-v")};
    runner.setProcessSettings(suite);
    runner.configuration().launcherArguments = QStringList{QStringLiteral("--device-id=mine")};

    QString error;
    // An empty host and port 0 leave the runner on the server the fixture set up, which is why the
    // expected "--port" is m_server's port. 20 is the timeout in seconds.
    const SharedPtr<ApplicationContext> context = runner.applications().startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(context->isValid()) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    // The AUT's id is the id of the connection its "run" call went out on, as the check on
    // runs[0].connection shows.
    const int appid = context->appid;

    // Exactly one "run", sent as a Call addressed to -1, which is the server itself rather than
    // any AUT.
    const QList<Received> runs = m_server.received(QStringLiteral("run"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].connection, appid);
    EXPECT_EQ(runs[0].type, FrameType::Call);
    EXPECT_EQ(runs[0].to, -1);
    // The second entry is the empty second argument of startApplication. The test case directory
    // is the process's current directory. Entries from the environment file come before configured
    // variables, each prefixed "$$$". The empty cwd is sent as "@app".
    const QVariantList expected{kAut, QString(), QStringLiteral("--remote"), QStringLiteral("--runnerid"), appid,
                                QStringLiteral("--wrapper"), QStringLiteral("Qt"),
                                QStringLiteral("--testsuitename"), QString(),
                                QStringLiteral("--testcasename"), QStringLiteral("<embedded>"),
                                QStringLiteral("--testcasedir"), QDir::currentPath(),
                                QStringLiteral("$$$GREETING=hello world"), QStringLiteral("$$$EXTRA=1"),
                                QStringLiteral("--port"), int(m_server.port()),
                                QStringLiteral("--launcher"), QStringLiteral("adb"),
                                QStringLiteral("--launcherarg"), QStringLiteral("-v"),
                                QStringLiteral("--launcherarg"), QStringLiteral("--device-id=mine"),
                                QStringLiteral("--cwd"), QStringLiteral("@app")};
    EXPECT_EQ(runs[0].args, expected);

    // The AUT's own connection carries its whole set-up, in this order.
    EXPECT_EQ(m_server.namesOn(appid), (QStringList{QStringLiteral("run"), QStringLiteral("namingScheme"), QStringLiteral("testSuiteVersion"),
                                                    QStringLiteral("initDone"), QStringLiteral("getPID"),
                                                    QStringLiteral("autInfo"), QStringLiteral("autInfo")}));
    // Every other message on the AUT's connection is addressed to the AUT by its appid. "run" and
    // "info" are exempt: "run" goes to the server at -1.
    for (const Received &message : m_server.received()) {
        if (message.connection != appid || message.name == QLatin1String("run") || message.name == QLatin1String("info"))
            continue;
        EXPECT_EQ(message.to, appid) << qPrintable(message.name);
    }
    // testSuiteVersion is a one-way Send carrying the configured 3. initDone and getPID go without
    // arguments.
    EXPECT_EQ(m_server.received(QStringLiteral("testSuiteVersion")).value(0).args, QVariantList{3});
    EXPECT_EQ(m_server.received(QStringLiteral("testSuiteVersion")).value(0).type, FrameType::Send);
    EXPECT_TRUE(m_server.received(QStringLiteral("initDone")).value(0).args.isEmpty());
    EXPECT_EQ(m_server.received(QStringLiteral("getPID")).value(0).args, QVariantList());
    // Two autInfo queries, startTime first and then arguments. Their answers fill the context's
    // startTime and commandLine checked below.
    const QList<Received> infos = m_server.received(QStringLiteral("autInfo"));
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos[0].args, QVariantList{QStringLiteral("startTime")});
    EXPECT_EQ(infos[1].args, QVariantList{QStringLiteral("arguments")});

    // A broadcast on the other connection, which the server may read a little later.
    ASSERT_TRUE(waitUntil([&] { return !m_server.received(QStringLiteral("log")).isEmpty(); }));
    // The broadcast carries the appid followed by HTML text that quotes the command twice.
    const QList<Received> logs = m_server.received(QStringLiteral("log"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].type, FrameType::Broadcast);
    EXPECT_EQ(logs[0].args, (QVariantList{appid, QStringLiteral("<b>Starting application \"addressbook --lang de\"</b>"
                                                                 "&nbsp;'addressbook --lang de'...")}));

    // Every field comes from the scripted AUT's answers. The new context becomes current, it is
    // the only one in the list, and the start leaves the context unfixated.
    EXPECT_EQ(context->name, QStringLiteral("addressbook"));
    EXPECT_EQ(context->pid, ScriptedAut::pid(appid));
    EXPECT_EQ(context->startTime, QDateTime::fromMSecsSinceEpoch(ScriptedAut::kStartTime));
    EXPECT_EQ(context->commandLine, QStringLiteral("addressbook --lang de"));
    EXPECT_EQ(runner.contexts().current().get(), context.get());
    EXPECT_EQ(runner.applications().applicationContextList().size(), 1);
    EXPECT_FALSE(runner.connections().isContextFixated());
}

// A runner that notes in which state an "objectPicked" reaches it.
class PickRecordingRunner : public Runner, private RunMode
{
public:
    // The runner installs itself as its own RunMode so that the objectPicked override below
    // receives picks. The destructor clears the mode in its body, before either base part is
    // destroyed, so the runner never points at a RunMode that is already gone.
    explicit PickRecordingRunner(const ProcessSettings &process)
        : Runner(EmbeddedMode, process)
    {
        setMode(this);
    }
    ~PickRecordingRunner() override { setMode(nullptr); }
    // Each picked name, paired with whether the context was fixated at the moment the pick was
    // handled.
    std::vector<std::pair<QString, bool>> picks;
    // Whether an AUT started as "addressbook" had not told its arguments yet.
    std::vector<bool> pickedWhileStarting;

private:
    // starting becomes true if any listed context has the commandLine "addressbook" exactly,
    // compared with ==. The method returns true in every case.
    bool objectPicked(const QString &name) override
    {
        picks.push_back({name, connections().isContextFixated()});
        bool starting = false;
        for (const SharedPtr<ApplicationContext> &context : applications().applicationContextList())
            starting = starting || context->commandLine == QLatin1String("addressbook");
        pickedWhileStarting.push_back(starting);
        return true;
    }
};

// The first AUT's objectPicked is written while the second AUT is answering getPID. It must wait
// until the second set-up has finished, and must not turn the first AUT back into the current one.
TEST_F(RunnerStart, ASecondAutIsSetUpBeforeTheFirstIsHeardAgain)
{
    auto runner = std::make_unique<PickRecordingRunner>(processSettings());
    PickRecordingRunner *picker = runner.get();
    // Stays -1 until the first start returns, so the script pushes nothing during the first AUT's
    // own set-up.
    std::atomic<int> first{-1};
    m_server.setCallScript([&first](ScriptedServer &server, const Received &call) {
        // While the second AUT is being asked about itself, the first one speaks up.
        if (call.name == QLatin1String("getPID") && first >= 0 && call.to != first)
            server.push(first, first, QStringLiteral("objectPicked"), {QStringLiteral("from the first")});
        // Every call, including the one that triggered the push, still gets the scripted AUT's
        // normal answer.
        return ScriptedAut::answer(server, call);
    });

    QString error;
    const SharedPtr<ApplicationContext> a = picker->applications().startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(a->isValid()) << qPrintable(error);
    // Set only now, so the push can only fire on the getPID addressed to the second AUT.
    first = a->appid;
    const SharedPtr<ApplicationContext> b = picker->applications().startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(b->isValid()) << qPrintable(error);

    // The message was written before the second AUT's "getPID" answer, and two more calls
    // followed: it was read during the set-up, and handled only once the set-up was over.
    ASSERT_EQ(picker->picks.size(), 1u);
    // The pick was handled once, and at that point the context was not fixated. Nothing is left in
    // the send queue, and b remains current.
    EXPECT_EQ(picker->picks[0].first, QStringLiteral("from the first"));
    EXPECT_FALSE(picker->picks[0].second);
    EXPECT_EQ(picker->connections().queuedSendCount(), 0);
    EXPECT_EQ(picker->contexts().current().get(), b.get());
    // Ownership passes to the fixture, which destroys the runner together with its other members.
    m_runner = std::move(runner);
}

// Two interruptions hit the second AUT's set-up. First the server hands over AUT 77, which
// connected on its own. Then, once that AUT is picked up, the first AUT sends an objectPicked.
// Neither may end the hold on the second start.
TEST_F(RunnerStart, AnAutPickedUpDuringAnotherAutsSetUpDoesNotEndItsHold)
{
    auto runner = std::make_unique<PickRecordingRunner>(processSettings());
    PickRecordingRunner *picker = runner.get();
    // The id of the runner's default IPC connection. requestAUTConnection is pushed on it, from
    // -1, the way the server itself would send it.
    const int server = picker->connections().defaultSocket()->ipc()->appId();
    std::atomic<int> first{-1};
    m_server.setCallScript([&first, server](ScriptedServer &mock, const Received &call) {
        // True only for calls to an AUT other than the first and other than 77. For example, with
        // first = 1 and the second AUT at 2, calls to 2 trigger the pushes, while AUT 77's own
        // set-up calls do not.
        const bool second = first >= 0 && call.to > 0 && call.to != first && call.to != 77;
        // The second AUT's set-up is interrupted by an AUT that connected on its own ...
        if (second && call.name == QLatin1String("getPID"))
            mock.push(server, -1, QStringLiteral("requestAUTConnection"), {77});
        // ... and once that is picked up, the first AUT speaks up.
        if (second && call.name == QLatin1String("autInfo") && call.args.value(0) == QVariant(QStringLiteral("startTime")))
            mock.push(first, first, QStringLiteral("objectPicked"), {QStringLiteral("from the first")});
        return ScriptedAut::answer(mock, call);
    });

    QString error;
    const SharedPtr<ApplicationContext> a = picker->applications().startApplication(kAut, QString(), 0, 20, &error);
    ASSERT_TRUE(a->isValid()) << qPrintable(error);
    first = a->appid;
    // Started as plain "addressbook" so that PickRecordingRunner's exact commandLine check can
    // match this context.
    const SharedPtr<ApplicationContext> b =
        picker->applications().startApplication(QStringLiteral("addressbook"), QString(), 0, 20, &error);
    ASSERT_TRUE(b->isValid()) << qPrintable(error);

    // AUT 77, which connected during b's start, was kept for pickup: waiting with a 0 timeout
    // returns it at once.
    EXPECT_EQ(picker->applications().waitForApplicationLaunch(0, &error)->appid, 77) << qPrintable(error);
    ASSERT_EQ(picker->picks.size(), 1u);
    // When the pick was handled, no context had the commandLine "addressbook". It still ran only
    // once, and the context is left unfixated.
    EXPECT_FALSE(picker->pickedWhileStarting[0]);
    EXPECT_FALSE(picker->connections().isContextFixated());
    m_runner = std::move(runner);
}

// One failing start or attach: the server's call script, the timeout handed to the runner, and the
// expected error, appid and messages.
struct FailedStart
{
    const char *label;
    bool attach;
    Answer (*script)(ScriptedServer &, const Received &);
    int timeoutSeconds;
    // The error text, or its start when it ends with "...".
    QString error;
    // Of the context answered: the refusal's code, or -1 for the empty context.
    int appid;
    // The names expected, in this order, on the connection the run or attach request used.
    QStringList sentOnConnection;
    // Whether the runner asks the server to end the program it had it start.
    bool killsTheProgram = false;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const FailedStart &c, std::ostream *out)
{
    *out << c.label;
}

// Answers only a run or attach addressed to the server (-1), and answers it with the given code
// where an appid would go. For example, refuseWith(-2, call) makes the context's appid -2. All
// other calls get the default answer.
Answer refuseWith(int code, const Received &call)
{
    if (call.to == -1 && (call.name == QLatin1String("run") || call.name == QLatin1String("attach")))
        return Answer::with(code);
    return ScriptedServer::defaultAnswer(call);
}

class RunnerStartFails : public RunnerStart, public ::testing::WithParamInterface<FailedStart>
{
};

// Whatever the cause, the result is a context with no socket that is not initialized, no listed
// context, no fixation, exactly one closed connection and no exit code. A kill is requested only
// when the case says so.
TEST_P(RunnerStartFails, WithAnEmptyContextAndTheReason)
{
    const FailedStart &c = GetParam();
    Runner &runner = makeRunner();
    m_server.setCallScript(c.script);
    const int closedBefore = m_server.closedConnections();
    QString error;
    const SharedPtr<ApplicationContext> context =
        c.attach ? runner.applications().attachToApplication(QStringLiteral("addressbook"), QString(), 0, c.timeoutSeconds, &error)
                 : runner.applications().startApplication(kAut, QString(), 0, c.timeoutSeconds, &error);

    // A trailing "..." switches to a prefix comparison. chopped(3) removes the dots before the
    // comparison.
    if (c.error.endsWith(QLatin1String("...")))
        EXPECT_TRUE(error.startsWith(c.error.chopped(3))) << qPrintable(error);
    else
        EXPECT_EQ(error, c.error);
    const QList<Received> requests = m_server.received(c.attach ? QStringLiteral("attach") : QStringLiteral("run"));
    ASSERT_EQ(requests.size(), 1);
    // The kill request must name this very connection id, so the server ends the program this
    // connection asked it to start.
    const int connection = requests[0].connection;
    EXPECT_EQ(context->appid, c.appid);
    EXPECT_EQ(context->socket, nullptr);
    EXPECT_FALSE(context->initialized);
    EXPECT_EQ(m_server.namesOn(connection), c.sentOnConnection);
    const QList<Received> kills = m_server.received(QStringLiteral("killProcesses"));
    if (c.killsTheProgram) {
        ASSERT_EQ(kills.size(), 1);
        EXPECT_EQ(kills[0].to, -1);
        EXPECT_EQ(kills[0].args, QVariantList{connection});
    } else {
        EXPECT_TRUE(kills.isEmpty());
    }
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
    EXPECT_FALSE(runner.connections().isContextFixated());
    // The connection opened for the AUT is given up.
    EXPECT_TRUE(waitUntil([&] { return m_server.closedConnections() == closedBefore + 1; }));
    EXPECT_TRUE(m_exitCodes.empty());
}

// Builds the expected text with the runner's own errorString and keeps only the detail, so these
// cases follow the real wording for a code.
QString errorDetail(int code, const QString &aut = QString())
{
    QString title;
    QString detail;
    errorString(code, aut, &title, &detail);
    return detail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerStartFails,
    ::testing::Values(
        FailedStart{"StartOfAnUnknownAut", false, [](ScriptedServer &, const Received &call) { return refuseWith(-2, call); },
                    20, errorDetail(-2, kAut), -2, {QStringLiteral("run")}},
        FailedStart{"AttachToAnAttachedAut", true, [](ScriptedServer &, const Received &call) { return refuseWith(-16, call); },
                    20,
                    QStringLiteral("Attaching to AUT 'addressbook' failed: another test is currently attached to the AUT."),
                    -16, {QStringLiteral("attach")}},
        FailedStart{"StartWithoutAnswer", false,
                    [](ScriptedServer &, const Received &call) {
                        // An error reply to "run" is reported like code -1, and the context keeps
                        // appid -1. No kill follows, because no program was started.
                        return call.name == QLatin1String("run") ? Answer::failure(QStringLiteral("no")) : ScriptedServer::defaultAnswer(call);
                    },
                    20, errorDetail(-1, kAut), -1, {QStringLiteral("run")}},
        // Another AUT's registration on this connection is ignored: nothing is set up and
        // the start runs into its timeout.
        FailedStart{"RegistrationOfAnotherAut", false,
                    [](ScriptedServer &server, const Received &call) {
                        // "run" succeeds with the connection's own id, but the registration names
                        // a different id. For example, connection 5 receives a registration for
                        // 105, which is ignored. After the 1-second timeout the runner asks for a
                        // registrationDiagnosis and then kills the program.
                        if (call.name == QLatin1String("run")) {
                            server.push(call.connection, call.connection + 100, QStringLiteral("applicationRegistered"),
                                        {QStringLiteral("intruder"), call.connection + 100});
                            return Answer::with(call.connection);
                        }
                        return ScriptedServer::defaultAnswer(call);
                    },
                    1, QStringLiteral("Application 'addressbook --lang de' did not register and initialise in time"), -1,
                    // A server without an account of the AUT leaves the message as it was.
                    {QStringLiteral("run"), QStringLiteral("registrationDiagnosis")}, true},
        // The AUT's last words before its hook gave up are the reason.
        FailedStart{"SanityCheckBeforeTheTimeout", false,
                    [](ScriptedServer &server, const Received &call) {
                        // The reason is pushed on the AUT's connection right after "run" is
                        // answered. It becomes the error in place of the timeout text, yet the
                        // program is still killed.
                        if (call.name == QLatin1String("run")) {
                            server.push(call.connection, call.connection, QStringLiteral("sanityCheckFailed"),
                                        {QStringLiteral("Qt library mismatch")});
                            return Answer::with(call.connection);
                        }
                        return ScriptedServer::defaultAnswer(call);
                    },
                    1, QStringLiteral("Qt library mismatch"), -1, {QStringLiteral("run")}, true},
        FailedStart{"ProcessIdWithoutValue", false,
                    [](ScriptedServer &server, const Received &call) {
                        // An invalid process id stops the set-up right after getPID. No autInfo is
                        // sent, and the program is killed.
                        if (call.name == QLatin1String("getPID"))
                            return Answer::with(QVariant());
                        return ScriptedAut::answer(server, call);
                    },
                    20, QStringLiteral("Application 'addressbook --lang de' did not tell its process information"), -1,
                    {QStringLiteral("run"), QStringLiteral("namingScheme"), QStringLiteral("testSuiteVersion"),
                     QStringLiteral("initDone"), QStringLiteral("getPID")}, true}),
    [](const ::testing::TestParamInfo<FailedStart> &param) { return std::string(param.param.label); });

// One launcher start of "vnc": the configuration given to the runner, the stored passwords, and
// what the launcher answers and receives.
struct LauncherCase
{
    const char *label;
    // Passed to startLauncher. In the password cases it names the key to look up.
    QVariantMap configuration;
    QMap<QString, QString> passwords;
    // What the launcher answers "launcherInit"; no call is expected when it is empty.
    QVariantMap answer;
    QString error;
    // What the launcher gets, when it is asked.
    QVariantMap sent;
    // A line the runner writes for the IDE; "%1" is the application id.
    QString ideLine;
};

void PrintTo(const LauncherCase &c, std::ostream *out)
{
    *out << c.label;
}

class RunnerStartsALauncher : public RunnerStart, public ::testing::WithParamInterface<LauncherCase>
{
protected:
    // Clears the stored passwords again, so a case's password does not carry into later tests, and
    // only then runs the base teardown.
    void TearDown() override
    {
        TestSettingsType::initialize(nullptr, {}, {}, {});
        RunnerStart::TearDown();
    }
};

TEST_P(RunnerStartsALauncher, AndSetsItUp)
{
    const LauncherCase &c = GetParam();
    Runner &runner = makeRunner();
    // In IDE mode the runner writes its IDE lines to stdout, which the test captures around the
    // start.
    runner.configuration().ideMode = true;
    TestSettingsType::initialize(nullptr, {}, {}, c.passwords);
    // Copied so the lambda stored in the server owns its own answer.
    const QVariantMap answer = c.answer;
    m_server.setCallScript([answer](ScriptedServer &server, const Received &call) {
        if (call.name == QLatin1String("launcherInit"))
            return Answer::with(answer);
        return ScriptedAut::answer(server, call);
    });

    QString error;
    testing::internal::CaptureStdout();
    const SharedPtr<ApplicationContext> context =
        runner.applications().startLauncher(QStringLiteral("vnc"), QString(), 0, 20, c.configuration, &error);
    const QString written = QString::fromStdString(testing::internal::GetCapturedStdout());

    const QList<Received> runs = m_server.received(QStringLiteral("run"));
    ASSERT_EQ(runs.size(), 1);
    // The launcher name goes out as the program "__pravik__vnc" in the first "run" argument.
    EXPECT_EQ(runs[0].args.value(0), QVariant(QStringLiteral("__pravik__vnc")));
    const int appid = runs[0].connection;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(context->isValid(), c.error.isEmpty());
    const QList<Received> inits = m_server.received(QStringLiteral("launcherInit"));
    // An empty answer means launcherInit must never be called, as in the case whose password key
    // is missing.
    if (c.answer.isEmpty()) {
        EXPECT_TRUE(inits.isEmpty());
    } else {
        ASSERT_EQ(inits.size(), 1);
        EXPECT_EQ(inits[0].to, appid);
        EXPECT_EQ(inits[0].args, QVariantList{c.sent});
    }
    if (!c.ideLine.isEmpty()) {
        // The line must appear whole, including its newline. With appid 4, the first case expects
        // "launcher succeded: 4\n".
        EXPECT_TRUE(written.contains(c.ideLine.arg(appid) + QLatin1Char('\n'))) << qPrintable(written);
    }
    // A launcher's AUT is announced to the IDE only once it is set up.
    EXPECT_EQ(written.count(QStringLiteral("application registered server:")), c.error.isEmpty() ? 1 : 0)
        << qPrintable(written);
}

// Given as the configuration and expected back unchanged in launcherInit.
const QVariantMap kDisplay{{QStringLiteral("display"), QStringLiteral(":1")}};

// Code 0 succeeds. A nonzero code fails with its message, or with "Unknown error" when it has
// none, and an answer without any code fails the same way. A stored password is added as
// VncPassword under its key. A key with no stored password fails before the launcher is asked
// anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerStartsALauncher,
    ::testing::Values(
        LauncherCase{"Succeeds", kDisplay, {}, {{QStringLiteral("code"), 0}}, QString(), kDisplay,
                     QStringLiteral("launcher succeded: %1")},
        LauncherCase{"FailsWithItsMessage", kDisplay, {},
                     {{QStringLiteral("code"), 3}, {QStringLiteral("message"), QStringLiteral("no display")}},
                     QStringLiteral("no display"), kDisplay, QStringLiteral("launcher failed: %1 3 no display")},
        LauncherCase{"FailsWithoutAMessage", kDisplay, {}, {{QStringLiteral("code"), 1}}, QStringLiteral("Unknown error"),
                     kDisplay, QStringLiteral("launcher failed: %1 1 Unknown error")},
        LauncherCase{"AnswersWithoutACode", kDisplay, {}, {{QStringLiteral("message"), QString()}},
                     QStringLiteral("Unknown error"), kDisplay, QString()},
        LauncherCase{"GetsThePasswordOfItsKey", {{QStringLiteral("VncPasswordKey"), QStringLiteral("vnc")}},
                     {{QStringLiteral("vnc"), QStringLiteral("s3cret")}}, {{QStringLiteral("code"), 0}}, QString(),
                     {{QStringLiteral("VncPasswordKey"), QStringLiteral("vnc")}, {QStringLiteral("VncPassword"), QStringLiteral("s3cret")}},
                     QString()},
        LauncherCase{"WithoutItsPasswordIsNotAsked", {{QStringLiteral("VncPasswordKey"), QStringLiteral("none")}},
                     {{QStringLiteral("vnc"), QStringLiteral("s3cret")}}, {},
                     QStringLiteral("No password is stored under the key \"none\""), {}, QString()}),
    [](const ::testing::TestParamInfo<LauncherCase> &param) { return std::string(param.param.label); });

// A launcher that answers a nonzero code leaves an empty context, and the runner closes that
// launcher's connection.
TEST_F(RunnerStart, AFailedLauncherIsLetGo)
{
    Runner &runner = makeRunner();
    m_server.setCallScript([](ScriptedServer &server, const Received &call) {
        if (call.name == QLatin1String("launcherInit"))
            return Answer::with(QVariantMap{{QStringLiteral("code"), 2}});
        return ScriptedAut::answer(server, call);
    });
    QString error;
    EXPECT_EQ(runner.applications().startLauncher(QStringLiteral("vnc"), QString(), 0, 20, {}, &error)->appid, -1);
    const int appid = m_server.received(QStringLiteral("run")).value(0).connection;
    // The close can reach the server after startLauncher has already returned, so the test waits
    // for it.
    ASSERT_TRUE(waitUntil([&] { return !m_server.received(QStringLiteral("close")).isEmpty(); }));
    EXPECT_EQ(m_server.received(QStringLiteral("close")).value(0).connection, appid);
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
}

// Video capture without a script interpreter only writes a warning to stderr. The AUT still
// starts.
TEST_F(RunnerStart, VideoCaptureWithoutAScriptIsReportedAndTheStartGoesOn)
{
    Runner &runner = makeRunner();
    runner.configuration().videoCapture = true;
    QString error;
    testing::internal::CaptureStderr();
    const SharedPtr<ApplicationContext> context = runner.applications().startApplication(kAut, QString(), 0, 20, &error);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(context->isValid()) << qPrintable(error);
    EXPECT_NE(written.find("Cannot capture video, no script interpreter available\n"), std::string::npos) << written;
}

// The server is started and destroyed inside a scope, so its port is no longer served by it. A
// start aimed there fails with appid -1 and an error, lists no context, and logs nothing on the
// fixture's server.
TEST_F(RunnerStart, AnUnreachableServerIsReportedWithoutAConnection)
{
    Runner &runner = makeRunner();
    quint16 port = 0;
    {
        ScriptedServer gone;
        ASSERT_TRUE(gone.startServer());
        port = gone.port();
    }
    QString error;
    const SharedPtr<ApplicationContext> context = runner.applications().startApplication(kAut, QStringLiteral("127.0.0.1"), port, 20, &error);
    EXPECT_EQ(context->appid, -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
    EXPECT_TRUE(m_server.received(QStringLiteral("log")).isEmpty());
}

// One way of settling the two AUT timeouts: a user server.ini, the server's answers, and the
// values the lifecycle should end up with.
struct TimeoutCase
{
    const char *label;
    // The user's server.ini, empty for none.
    QByteArray userSettings;
    // The server's answers to "info" AUTTimeout and AUTPMTimeout; invalid: it echoes the
    // runner's local value; a string "error": an error reply.
    QVariant serverTimeout;
    QVariant serverPmTimeout;
    // The expected AUT timeout, compared as a string, and the post-mortem timeout, compared as an
    // int.
    QString autTimeout;
    int autPmTimeout;
};

void PrintTo(const TimeoutCase &c, std::ostream *out)
{
    *out << c.label;
}

class RunnerTimeouts : public RunnerStart, public ::testing::WithParamInterface<TimeoutCase>
{
};

// The user settings are written to ver1/server.ini inside the fixture's directory before the
// lifecycle reads them.
TEST_P(RunnerTimeouts, ComeFromTheUserSettingsUnlessTheServerKnowsBetter)
{
    const TimeoutCase &c = GetParam();
    if (!c.userSettings.isEmpty()) {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ver1")));
        QFile file(m_dir.filePath(QStringLiteral("ver1/server.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.userSettings);
    }
    const QVariant timeout = c.serverTimeout;
    const QVariant pmTimeout = c.serverPmTimeout;
    // Only "info" calls are scripted. Questions about responseTimeout, and any topic whose case
    // answer is invalid, get the default answer.
    m_server.setCallScript([timeout, pmTimeout](ScriptedServer &, const Received &call) {
        const QString topic = call.args.value(0).toString();
        // Any topic other than AUTTimeout, AUTPMTimeout included, gets the post-mortem answer.
        const QVariant answer = topic == QLatin1String("AUTTimeout") ? timeout : pmTimeout;
        if (call.name != QLatin1String("info") || topic == QLatin1String("responseTimeout") || !answer.isValid())
            return ScriptedServer::defaultAnswer(call);
        if (answer == QVariant(QStringLiteral("error")))
            return Answer::failure(QStringLiteral("no"));
        return Answer::with(answer);
    });
    ProcessSettings process = processSettings();
    // The group is sent as the third argument of the AUTTimeout question.
    process.settingsGroup = QStringLiteral("lab");
    // The lifecycle alone reads them.
    BareLifecycle run(process);
    EXPECT_EQ(run.lifecycle.autTimeout(), c.autTimeout);
    EXPECT_EQ(run.lifecycle.autPmTimeout(), c.autPmTimeout);
    // Read once: asking again does not ask the server again.
    run.lifecycle.autTimeout();
    run.lifecycle.autPmTimeout();

    // Besides responseTimeout, exactly two questions reach the server, AUTTimeout and then
    // AUTPMTimeout, even though each getter was called twice.
    QList<QVariantList> asked;
    for (const Received &info : m_server.received(QStringLiteral("info"))) {
        if (info.args.value(0).toString() != QLatin1String("responseTimeout"))
            asked << info.args;
    }
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].value(0).toString(), QStringLiteral("AUTTimeout"));
    EXPECT_EQ(asked[0].value(2).toString(), QStringLiteral("lab"));
    EXPECT_EQ(asked[1].value(0).toString(), QStringLiteral("AUTPMTimeout"));
    EXPECT_TRUE(m_exitCodes.empty());
}

// With nothing set, the values are "20" and 0. The user file sets both values, and a quoted value
// loses its quotes. Server answers win over the file. Error replies keep the file's "45" and 0,
// and nothing exits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerTimeouts,
    ::testing::Values(
        TimeoutCase{"Defaults", QByteArray(), QVariant(), QVariant(), QStringLiteral("20"), 0},
        TimeoutCase{"UserSettings", "[General]\nAUTTimeout = 45\nAUTPostMortemTimeout = 1500\n", QVariant(), QVariant(),
                    QStringLiteral("45"), 1500},
        TimeoutCase{"QuotedUserSetting", "[General]\nAUTTimeout = \"45\"\n", QVariant(), QVariant(), QStringLiteral("45"), 0},
        TimeoutCase{"ServerSettings", "[General]\nAUTTimeout = 45\n", QStringLiteral("90"), QStringLiteral("250"),
                    QStringLiteral("90"), 250},
        // A server that cannot say leaves the local values, and the run goes on.
        TimeoutCase{"ServerWithoutAnswer", "[General]\nAUTTimeout = 45\n", QStringLiteral("error"), QStringLiteral("error"),
                    QStringLiteral("45"), 0}),
    [](const ::testing::TestParamInfo<TimeoutCase> &param) { return std::string(param.param.label); });

// One start through the real server: the switch handed to the program at FAKEAUT_PATH, the
// timeout, and the expected error with "%1" standing for the command.
struct RealStart
{
    const char *label;
    const char *fakeAutSwitch;
    int timeoutSeconds;
    // Empty for a start that succeeds.
    QString error;
};

void PrintTo(const RealStart &c, std::ostream *out)
{
    *out << c.label;
}

// Not derived from RunnerStart, so the test creates its own application, settings directory and
// server.
class RunnerStartWithTheRealServer : public ::testing::TestWithParam<RealStart>
{
};

// The real server starts the stand-in AUT, which registers and answers as a hook would, or
// fails the way its switch says.
TEST_P(RunnerStartWithTheRealServer, StartsFakeAut)
{
    // A QCoreApplication is made only when none exists, and the unique_ptr destroys it at the end.
    // argc and argv are declared before it, so they outlive it, as Qt requires.
    const RealStart &c = GetParam();
    int argc = 1;
    char name[] = "runner_tests";
    char *argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the user settings at the temporary directory, keeping the user's real files out of
    // the test.
    ScopedEnvironment settingsDir("PRAVIK_USER_SETTINGS_DIR", dir.path().toLocal8Bit());
    // The test case name is saved and process exits are replaced with a no-op. Both are put back
    // at the end of the test.
    const QString savedTestCaseName = TestSettingsType::s_testCaseName;
    ProcessExit::Function previousExit = ProcessExit::replace([](int) {});

    Server::Options options;
    // Port 0 lets the server choose a free port, which is read back through server.port().
    options.port = 0;
    options.settingsPath = dir.filePath(QStringLiteral("server.ini"));
    options.prefix = dir.path();
    {
        // A hanging AUT is given up after a second.
        QFile settings(options.settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nResponseTimeout = 1\n");
    }
    ServerThread server(options);
    ASSERT_TRUE(server.startServer()) << qPrintable(server.error());

    qint64 pid = -1;
    {
        // The runner lives in its own scope, so it is gone before the test waits for the program
        // to end.
        Runner runner(EmbeddedMode);
        QString error;
        const QString command = QStringLiteral(FAKEAUT_PATH " ") + QLatin1String(c.fakeAutSwitch);
        const SharedPtr<ApplicationContext> context =
            runner.applications().startApplication(command, QStringLiteral("127.0.0.1"), server.port(), c.timeoutSeconds, &error);
        // "%1" is filled with the full command, switch included.
        EXPECT_EQ(error, c.error.isEmpty() ? QString() : c.error.arg(command));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(context->isValid());
            pid = context->pid;
            // Reading /proc/<pid>/cmdline proves that the pid belongs to a live process running
            // FAKEAUT_PATH.
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
            EXPECT_TRUE(commandLine.readAll().startsWith(QByteArray(FAKEAUT_PATH)));
            EXPECT_EQ(context->name, QStringLiteral(FAKEAUT_PATH));
            EXPECT_EQ(context->commandLine, command);
            EXPECT_TRUE(context->startTime.isValid());
            EXPECT_LE(context->startTime, QDateTime::currentDateTime());
            // Letting go of it ends the stand-in, which lives only as long as its connection.
            runner.lifecycle().close();
        } else {
            EXPECT_EQ(context->appid, -1);
            EXPECT_TRUE(runner.applications().applicationContextList().isEmpty());
        }
    }
    // kill with signal 0 only checks the process. The wait allows up to 30000 ms for it to fail,
    // which means the process has ended.
    if (pid > 0) {
        EXPECT_TRUE(waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
    }
    ProcessExit::replace(previousExit);
    TestSettingsType::s_testCaseName = savedTestCaseName;
}

// "--no-register" runs into the 1-second start timeout. "--hang" keeps the 20 s timeout and is
// instead given up through the server's ResponseTimeout of 1.
INSTANTIATE_TEST_SUITE_P(
    Switches, RunnerStartWithTheRealServer,
    ::testing::Values(RealStart{"Registers", "--some-option", 20, QString()},
                      RealStart{"NeverRegisters", "--no-register", 1,
                                QStringLiteral("Application '%1' did not register and initialise in time")},
                      RealStart{"NeverAnswers", "--hang", 20,
                                QStringLiteral("Application '%1' did not tell its process information")}),
    [](const ::testing::TestParamInfo<RealStart> &param) { return std::string(param.param.label); });

} // namespace
} // namespace Pravik
