// The hook inside a real widget program: started by the real server (which preloads
// build/lib/libpravikhook.so), driven by a bare controller connection for the exact
// messages, and by the real runner and its remote inspector for the object model.

#include "interpreter/applicationcontext.h"
#include "objectmodel/inspector.h"
#include "objectmodel/object.h"
#include "runner/processexit.h"
#include "runner/remoteinspector.h"
#include "runner/runsession.h"
#include "support/scopedenvironment.h"
#include "support/serverthread.h"
#include "testlib/testsettingstype.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace Pravik {
namespace {

using namespace Testing;

// Signal 0 delivers nothing and only checks whether the pid can be signalled. Any failure of kill
// is taken to mean the process has gone.
bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0;
}

// Each test gets its own server on a free port, with its settings in a fresh temporary folder.
// m_started holds the application id of the program the test started, so that TearDown can kill
// it.
class HookProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Server::Options options;
        // Port 0 lets the system choose a free port. Tests read the chosen port back through
        // m_server->port().
        options.port = 0;
        // The attach test rewrites this file to list the program it wants to attach to.
        options.settingsPath = m_dir.filePath(QStringLiteral("server.ini"));
        // The server preloads the hook from its prefix's lib/.
        options.prefix = QStringLiteral(PRAVIK_BUILD_DIR);
        options.killGraceMs = 1000;
        m_server = std::make_unique<ServerThread>(options);
        ASSERT_TRUE(m_server->startServer()) << qPrintable(m_server->error());
    }

    void connectController()
    {
        // The controller talks to the server over loopback. A failure ends the test here, because
        // every later call needs m_controller.
        auto result = IPC::connectTo(SocketAddress{QStringLiteral("127.0.0.1"), m_server->port()}, controllerData());
        ASSERT_TRUE(result.succeeded()) << qPrintable(result.errorText());
        m_controller.reset(result.value());
        // Everything the server sends arrives at m_handler, and waitForSend searches its recorded
        // sends.
        m_controller->setResponseHandler(&m_handler);
    }

    // Starts the test program; its application id once it registered, else -1.
    int startApp(const QString &switches = QString())
    {
        bool error = false;
        // The command is the program path, then a space, then the switches, so the switches reach
        // the program as separate arguments. A positive answer is the new application's id.
        const QVariant answer = m_controller->call(QStringLiteral("run"), {QStringLiteral(HOOKTESTAPP_PATH " ") + switches, QString()}, &error, true);
        if (error || !answer.isValid() || answer.toInt() <= 0)
            return -1;
        // The id is stored before registration is confirmed, so TearDown can still kill a program
        // that never registered.
        m_started = answer.toInt();
        const Message *registered = waitForSend(QStringLiteral("applicationRegistered"));
        if (!registered)
            return -1;
        // The second argument of applicationRegistered is the application id, which is compared
        // with the id the run call returned.
        return registered->args.at(1).toInt();
    }

    // An IPC error marks the test failed but does not stop it, and the answer is returned either
    // way.
    QVariant callApp(const QString &name, const QVariantList &args = {})
    {
        bool error = false;
        const QVariant answer = m_controller->call(m_started, name, args, &error);
        EXPECT_FALSE(error) << qPrintable(name);
        return answer;
    }
    // References are comma-separated strings whose first field is the object id, so "7,x" gives 7.
    // A reference that does not start with a number gives 0.
    int idOf(const QVariant &reference) const { return reference.toString().section(QLatin1Char(','), 0, 0).toInt(); }
    // Parent id 0 searches the top-level objects, which is how the window is found.
    int childId(int parentId, const QString &name) { return idOf(callApp(QStringLiteral("objectByName"), {parentId, name})); }
    void pressButton()
    {
        // Looks up the window first and then the button inside it. A result of 0 means a lookup
        // failed.
        const int button = childId(childId(0, QStringLiteral("window")), QStringLiteral("button"));
        ASSERT_GT(button, 0);
        // Method ids are Qt's own method indices.
        const int click = QPushButton::staticMetaObject.indexOfMethod("click()");
        // A crash answers this call with an error; the test looks at what was sent.
        m_controller->callFunc(m_started, QStringLiteral("invoke"), {button, click});
    }

    // Waits up to 30 s for a send with this name and returns the first one recorded. The pointer
    // refers into m_handler.sends, so it must not be used after sends is cleared.
    const Message *waitForSend(const QString &name)
    {
        if (!waitUntil([&] { return m_handler.hasSend(name); }, 30000))
            return nullptr;
        for (const Message &message : m_handler.sends) {
            if (message.name == name)
                return &message;
        }
        return nullptr;
    }

    // Only a program this test started, and has not already released or seen exit, is killed.
    // Tests that end the program themselves reset m_started to -1 to skip this.
    void TearDown() override
    {
        if (m_controller && m_started > 0)
            m_controller->call(QStringLiteral("killProcesses"), {m_started});
    }

    // This member is built before SetUp starts the server, so every program launched during the
    // test inherits the offscreen platform. It is destroyed last, after the server.
    ScopedEnvironment m_platform{"QT_QPA_PLATFORM", "offscreen"};
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<IPC> m_controller;
    RecordingHandler m_handler;
    // -1 means no program is running.
    int m_started = -1;
};

TEST_F(HookProtocolTest, TheHookRegistersAndDescribesItsProcess)
{
    connectController();
    // These two switches must come back as separate entries in the program's argument list, which
    // is checked below.
    const int appId = startApp(QStringLiteral("--first --second"));
    ASSERT_EQ(appId, m_started);
    // A second wait returns the same message that startApp already found.
    const Message *registered = waitForSend(QStringLiteral("applicationRegistered"));
    EXPECT_EQ(registered->args.at(0).toString(), QStringLiteral(HOOKTESTAPP_PATH));
    const Message *descriptorRequest = waitForSend(QStringLiteral("requestDescriptorData"));
    ASSERT_NE(descriptorRequest, nullptr);
    // The hook asks for descriptor data for its own application id and the "Qt" toolkit.
    EXPECT_EQ(descriptorRequest->args, (ArgumentList{appId, QStringLiteral("Qt")}));

    const qint64 pid = callApp(QStringLiteral("getPID")).toLongLong();
    // /proc cmdline separates arguments with NUL bytes, so only the start of the content is
    // compared with the program path.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    EXPECT_TRUE(commandLine.readAll().startsWith(HOOKTESTAPP_PATH));
    EXPECT_EQ(callApp(QStringLiteral("autInfo"), {QStringLiteral("arguments")}).toStringList(),
              (QStringList{QStringLiteral(HOOKTESTAPP_PATH), QStringLiteral("--first"), QStringLiteral("--second")}));
    // The hook took itself out of what the program's children inherit.
    EXPECT_EQ(callApp(QStringLiteral("autInfo"), {QStringLiteral("environmentVariable"), QStringLiteral("PRAVIK_SERVER_PORT")}).toString(), QString());
    // Both the hook and the bootstrap must be gone from what the program's children would inherit.
    EXPECT_FALSE(callApp(QStringLiteral("autInfo"), {QStringLiteral("environmentVariable"), QStringLiteral("LD_PRELOAD")})
                     .toString()
                     .contains(QLatin1String("libpravikhook")));
    EXPECT_FALSE(callApp(QStringLiteral("autInfo"), {QStringLiteral("environmentVariable"), QStringLiteral("LD_PRELOAD")})
                     .toString()
                     .contains(QLatin1String("libpravikbootstrap")));

    // This is sent without waiting for a reply; the hook responds with a separate "answer" send.
    m_controller->send(m_started, QStringLiteral("requestAnswer"), {});
    EXPECT_NE(waitForSend(QStringLiteral("answer")), nullptr);
}

TEST_F(HookProtocolTest, AWidgetApplicationNeverLoadsTheQtQuickLibrary)
{
    connectController();
    ASSERT_GT(startApp(), 0);
    const QString name = QStringLiteral("{type='QPushButton' text='Press'}");
    EXPECT_TRUE(callApp(QStringLiteral("objectFind"), {name}).isValid());
    // The answer to the first objectReady call is ignored. Only the second answer is checked and
    // then used for the bounds request.
    callApp(QStringLiteral("objectReady"), {name});
    const QVariant ready = callApp(QStringLiteral("objectReady"), {name});
    EXPECT_TRUE(ready.isValid());
    EXPECT_TRUE(callApp(QStringLiteral("objectGlobalBounds"), {idOf(ready)}).isValid());
    const qint64 pid = callApp(QStringLiteral("getPID")).toLongLong();
    // The memory map is read after the lookup, readiness and bounds requests have run, so those
    // paths are shown not to pull in the Qt Quick or video libraries.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libpravikhook.so"));
    EXPECT_FALSE(mapped.contains("libpravikhookquick.so"));
    EXPECT_FALSE(mapped.contains("libQt5Quick.so"));
    // Nor Qt Test, nor anything of the video without a recording.
    EXPECT_FALSE(mapped.contains("libQt5Test.so"));
    EXPECT_FALSE(mapped.contains("libpravikhookvideo.so"));
    EXPECT_FALSE(mapped.contains("libpravikvideo.so"));
    EXPECT_FALSE(mapped.contains("libavcodec.so"));
    EXPECT_FALSE(mapped.contains("libavformat.so"));
    EXPECT_FALSE(mapped.contains("libswscale.so"));
}

TEST_F(HookProtocolTest, AQuittingApplicationWaitsForExitDone)
{
    connectController();
    // With this switch, pressing the button makes the program quit.
    ASSERT_GT(startApp(QStringLiteral("--quit-on-press")), 0);
    const qint64 pid = callApp(QStringLiteral("getPID")).toLongLong();
    pressButton();
    // The hook announces that it is leaving, carrying the application id, and then waits.
    const Message *leaving = waitForSend(QStringLiteral("appAboutToExit"));
    ASSERT_NE(leaving, nullptr);
    EXPECT_EQ(leaving->args.at(0).toInt(), m_started);
    // Still there, waiting for the runner's word, and still answering.
    EXPECT_FALSE(processGone(pid));
    EXPECT_EQ(callApp(QStringLiteral("getPID")).toLongLong(), pid);
    // exitDone releases the waiting program, which is then expected to exit within 30 s.
    m_controller->send(m_started, QStringLiteral("exitDone"), {});
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, 30000));
    // An exit announced this way produces no appExited send.
    EXPECT_FALSE(m_handler.hasSend(QStringLiteral("appExited")));
    // The process has already gone, so TearDown must not try to kill it.
    m_started = -1;
}

TEST_F(HookProtocolTest, ACrashIsReportedWithABacktrace)
{
    connectController();
    // With this switch, pressing the button makes the program crash.
    ASSERT_GT(startApp(QStringLiteral("--crash-on-press")), 0);
    pressButton();
    const Message *crashed = waitForSend(QStringLiteral("appCrashed"));
    ASSERT_NE(crashed, nullptr);
    EXPECT_EQ(crashed->args.at(0).toInt(), m_started);
    const QString text = crashed->args.at(1).toString();
    EXPECT_TRUE(text.contains(QLatin1String("SIGSEGV"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String("Backtrace:\n"))) << qPrintable(text);
    // More than three line breaks means the text holds several lines after the "Backtrace:"
    // header, not just the header.
    EXPECT_GT(text.count(QLatin1Char('\n')), 3) << qPrintable(text);
}

// pravikstartaut starts the program with the hook listening; the server attaches to it,
// and again after the first test let it go.
TEST_F(HookProtocolTest, AnApplicationStartedForAttachingIsAttachedAgainAfterAClose)
{
    quint16 port = 0;
    {
        // The probe takes a free loopback port and releases it when it goes out of scope, so
        // pravikstartaut can bind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    {
        QFile settings(m_dir.filePath(QStringLiteral("server.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The attach calls below name the "hooked" entry, which points at the port the program
        // will listen on.
        settings.write(QStringLiteral("[General]\nAttachableAUTs/hooked = \"127.0.0.1:%1\"\n").arg(port).toUtf8());
    }
    QProcess aut;
    aut.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The server thread's test key is passed to pravikstartaut through its environment.
    environment.insert(QStringLiteral("PRAVIK_ATTACH_TOKEN"), QString::fromLatin1(ServerThread::testAttachKey()));
    aut.setProcessEnvironment(environment);
    aut.start(QStringLiteral(PRAVIKSTARTAUT_PATH), {QStringLiteral("--port"), QString::number(port), QStringLiteral(HOOKTESTAPP_PATH)});
    ASSERT_TRUE(aut.waitForStarted());

    // The second round shows that, after the test lets go, the program listens again and can be
    // attached to a second time.
    for (int round = 0; round < 2; ++round) {
        connectController();
        // Clearing the recorded sends makes waitForSend find this round's registration rather than
        // the previous round's.
        m_handler.sends.clear();
        // Until the program listens, the attach is refused; that ends each try at once.
        int appId = -1;
        ASSERT_TRUE(waitUntil([&] {
            bool error = false;
            const QVariant answer = m_controller->call(QStringLiteral("attach"), {QStringLiteral("hooked"), QString()}, &error, true);
            // A refused attach gives -1, so the loop keeps trying until the 30 s run out.
            appId = error ? -1 : answer.toInt();
            return appId > 0;
        }, 30000)) << "round " << round;
        m_started = appId;
        const Message *registered = waitForSend(QStringLiteral("applicationRegistered"));
        ASSERT_NE(registered, nullptr) << "round " << round;
        EXPECT_EQ(registered->args.at(1).toInt(), appId);
        EXPECT_EQ(callApp(QStringLiteral("getPID")).toLongLong(), aut.processId());
        // The test lets go: the program runs on and listens again.
        m_controller->call(QStringLiteral("close"), {});
        m_controller.reset();
        m_started = -1;
    }
    // After two releases the program must still be running.
    EXPECT_EQ(aut.state(), QProcess::Running);
    aut.terminate();
    EXPECT_TRUE(aut.waitForFinished(30000));
}

// The real runner starts the program and works with its objects through the remote inspector.
TEST_F(HookProtocolTest, TheRunnerReadsAndWritesPropertiesAndCallsSlots)
{
    // Points the runner's user settings at the empty temporary folder.
    ScopedEnvironment settingsDir("PRAVIK_USER_SETTINGS_DIR", m_dir.path().toLocal8Bit());
    // s_testCaseName is static and the run session may change it, so it is restored at the end.
    const QString savedTestCaseName = TestSettingsType::s_testCaseName;
    // A no-op exit function keeps the session from ending the test binary. replace returns the
    // previous function, which is put back at the end.
    ProcessExit::Function previousExit = ProcessExit::replace([](int) {});
    qint64 pid = -1;
    {
        // The session lives only inside this block, so the process check below runs after it has
        // been closed.
        RunSession session(EmbeddedMode);
        QString error;
        const SharedPtr<ApplicationContext> context =
            session.applications().startApplication(QStringLiteral(HOOKTESTAPP_PATH), QStringLiteral("127.0.0.1"), m_server->port(), 30, &error);
        ASSERT_TRUE(context->isValid()) << qPrintable(error);
        pid = context->pid;
        ASSERT_TRUE(session.applications().setApplicationContext(context));
        // The application is registered with the remote model before the inspector is used.
        session.remoteModel().registerApplication(context);
        RemoteInspector *inspector = session.remoteModel().inspector();
        ASSERT_TRUE(inspector);

        SharedPtr<Object> window;
        // Top-level objects are scanned by name, because the window has no parent to look it up
        // from.
        for (const SharedPtr<Object> &top : Inspector::self()->topLevelObjects()) {
            if (top && top->name() == QLatin1String("window"))
                window = top;
        }
        ASSERT_TRUE(window) << qPrintable(Inspector::self()->lastError());
        EXPECT_EQ(window->className(), QStringLiteral("QWidget"));
        const SharedPtr<Object> button = window->objectByName(QStringLiteral("button"));
        const SharedPtr<Object> edit = window->objectByName(QStringLiteral("edit"));
        const SharedPtr<Object> label = window->objectByName(QStringLiteral("label"));
        ASSERT_TRUE(button && edit && label);
        EXPECT_EQ(button->className(), QStringLiteral("QPushButton"));

        const SharedPtr<Object> text = button->property(QStringLiteral("text"));
        ASSERT_TRUE(text) << qPrintable(Inspector::self()->lastError());
        EXPECT_EQ(text->toString(), QStringLiteral("Press"));
        const SharedPtr<Object> enabled = button->property(QStringLiteral("enabled"));
        ASSERT_TRUE(enabled);
        EXPECT_TRUE(enabled->toBoolean());

        // The label is expected to read "pressed: " followed by the edit's text once the button is
        // clicked, so it should read "pressed: hello".
        EXPECT_TRUE(edit->setProperty(QStringLiteral("text"), inspector->createStringPrimitive(QStringLiteral("hello"))))
            << qPrintable(Inspector::self()->lastError());
        button->invoke(QStringLiteral("click"));
        const SharedPtr<Object> labelText = label->property(QStringLiteral("text"));
        ASSERT_TRUE(labelText);
        EXPECT_EQ(labelText->toString(), QStringLiteral("pressed: hello"));

        // A property the class does not have is the script's error, and the AUT lives on.
        EXPECT_FALSE(button->property(QStringLiteral("noSuchProperty")));
        EXPECT_TRUE(button->property(QStringLiteral("text")));
        // Closing the session lets go of the program without ending it.
        session.lifecycle().close();
    }
    // Let go of, the application runs on without the test.
    ASSERT_GT(pid, 0);
    // The program outlives the session and is ended by SIGTERM below.
    EXPECT_FALSE(processGone(pid));
    ::kill(pid_t(pid), SIGTERM);
    // The test waits for the program to exit before restoring the previous exit function and test
    // case name.
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, 30000));
    ProcessExit::replace(previousExit);
    TestSettingsType::s_testCaseName = savedTestCaseName;
}

// The user's descriptor file, sent by the runner after the installation's, decides the names
// the hook gives from the first request of the test on.
TEST_F(HookProtocolTest, AUserDescriptorFileInTheSettingsFolderReachesTheHook)
{
    ScopedEnvironment settingsDir("PRAVIK_USER_SETTINGS_DIR", m_dir.path().toLocal8Bit());
    // The user descriptor file goes in the "ver1" subfolder of the settings folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ver1")));
    QFile user(m_dir.filePath(QStringLiteral("ver1/qtwrapper_user_descriptors.xml")));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    // The descriptor tells the hook to identify a QPushButton by its text property.
    user.write("<descriptors>\n  <descriptor class='QPushButton' objectName='asListed'>\n"
               "    <identifier property='text'/>\n  </descriptor>\n</descriptors>\n");
    user.close();
    const QString savedTestCaseName = TestSettingsType::s_testCaseName;
    ProcessExit::Function previousExit = ProcessExit::replace([](int) {});
    qint64 pid = -1;
    {
        RunSession session(EmbeddedMode);
        QString error;
        const SharedPtr<ApplicationContext> context =
            session.applications().startApplication(QStringLiteral(HOOKTESTAPP_PATH), QStringLiteral("127.0.0.1"), m_server->port(), 30, &error);
        ASSERT_TRUE(context->isValid()) << qPrintable(error);
        pid = context->pid;
        // A name given by objectName comes back built from the text property plus the window, so
        // the user file was in effect for this very first request.
        EXPECT_EQ(session.objectLookup().convertObjectName(context->appid, QStringLiteral("{type='QPushButton' objectName='button'}"), 0),
                  QStringLiteral("{type='QPushButton' text='Press' window={type='QWidget' objectName='window'}}"));
        session.lifecycle().close();
    }
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGTERM);
    // Waits for the SIGTERM above to end the program before restoring the saved state.
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }, 30000));
    ProcessExit::replace(previousExit);
    TestSettingsType::s_testCaseName = savedTestCaseName;
}

} // namespace
} // namespace Pravik
