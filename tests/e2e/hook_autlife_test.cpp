// The address book's life seen from a test case with the real hook: it crashes, hangs or
// quits in the middle of a test, two of them run in one test case, and a test attaches to
// one that pravikstartaut started. The crash and the hang come from the sample's test-only
// triggers (ADDRESSBOOK_CRASH_ON, ADDRESSBOOK_HANG_ON) on Edit > Add..., so they happen when
// the script chooses, and the script waits for the runner's news of them, not for a time.

#include "hookrun.h"

#include "support/processgone.h"
#include "support/waituntil.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>

#include <csignal>
#include <sys/types.h>

namespace Pravik::Testing {
namespace {

// Chooses Edit > Add..., which the trigger turns into a crash or a hang, in a started AUT.
const QString startAndAdd = QStringLiteral(
    "    var app = startApplication(\"addressbook\");\n"
    "    test.log(\"pid \" + app.pid);\n"
    "    activateItem(waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"}), \"Edit\");\n"
    "    try {\n"
    "        activateItem(waitForObject({type: \"QMenu\", objectName: \"editMenu\"}), \"Add...\");\n"
    "    } catch (e) {\n"
    "        test.log(\"activateItem: \" + e);\n"
    "    }\n");

struct CrashCase
{
    const char *name;
    bool handler;
};

class HookCrash : public HookRun, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(HookCrash, ACrashedAutIsReportedOrHandledAndTheScriptGoesOn)
{
    setAutEnvironment(QStringLiteral("ADDRESSBOOK_CRASH_ON"), QStringLiteral("addAction"));
    testCase(QStringLiteral("function onCrash() { test.log(\"crash handler ran\"); }\n"
                            "function main() {\n"
                            "%1"
                            "%2"
                            "    for (var i = 0; i < 600 && app.isRunning; ++i)\n"
                            "        snooze(0.1);\n"
                            "    test.verify(!app.isRunning, \"the AUT is gone\");\n"
                            "}\n")
                 .arg(GetParam().handler ? QStringLiteral("    installEventHandler(\"Crash\", \"onCrash\");\n") : QString(),
                      startAndAdd));
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"pass|Verification: the AUT is gone"}).size(), 1) << joined(lines);
    const QStringList crashed = linesWith(lines, {"fatal|AUT Crashed|"});
    if (GetParam().handler) {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(linesWith(lines, {"crash handler ran"}).size(), 1) << joined(lines);
        EXPECT_TRUE(crashed.isEmpty()) << joined(lines);
    } else {
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        ASSERT_EQ(crashed.size(), 1) << joined(lines);
        EXPECT_TRUE(crashed.at(0).startsWith(QLatin1String("fatal|"))) << joined(lines);
        EXPECT_TRUE(crashed.at(0).contains(QLatin1String("SIGSEGV"))) << joined(lines);
        EXPECT_TRUE(crashed.at(0).contains(QLatin1String("tst_case"))) << joined(lines);
    }
}

INSTANTIATE_TEST_SUITE_P(E2E, HookCrash,
                         ::testing::Values(CrashCase{"WithoutHandler", false}, CrashCase{"WithHandler", true}),
                         [](const ::testing::TestParamInfo<CrashCase> &param) { return std::string(param.param.name); });

class HookHang : public HookRun, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(HookHang, AnAutThatStopsAnsweringEndsTheRun)
{
    setAutEnvironment(QStringLiteral("ADDRESSBOOK_HANG_ON"), QStringLiteral("addAction"));
    serverSettings(QStringLiteral("ResponseTimeout=2\n"));
    testCase(QStringLiteral("function onTimeout() { test.log(\"timeout handler ran\"); }\n"
                            "function main() {\n"
                            "%1"
                            "%2"
                            "    waitForObject({type: \"QLabel\", objectName: \"contactCountLabel\"});\n"
                            "    test.log(\"script goes on\");\n"
                            "}\n")
                 .arg(GetParam().handler ? QStringLiteral("    installEventHandler(\"Timeout\", \"onTimeout\");\n")
                                         : QString(),
                      startAndAdd));
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"fatal|AUT stopped responding|The AUT 'addressbook' did not respond"}).size(), 1)
        << joined(lines);
    EXPECT_TRUE(linesWith(lines, {"script goes on"}).isEmpty()) << joined(lines);
    EXPECT_EQ(linesWith(lines, {"timeout handler ran"}).size(), GetParam().handler ? 1 : 0) << joined(lines);

    // The hung AUT does not outlive the run.
    const QStringList pidLines = linesWith(lines, {"log|pid "});
    ASSERT_EQ(pidLines.size(), 1) << joined(lines);
    const qint64 pid = QRegularExpression(QStringLiteral("pid ([0-9]+)")).match(pidLines.at(0)).captured(1).toLongLong();
    ASSERT_GT(pid, 0) << joined(lines);
    const bool gone = waitUntil([pid] { return processGone(pid); }, 60000);
    if (!gone)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(gone) << "the hung AUT " << pid << " still runs";
}

INSTANTIATE_TEST_SUITE_P(E2E, HookHang,
                         ::testing::Values(CrashCase{"WithoutHandler", false}, CrashCase{"WithHandler", true}),
                         [](const ::testing::TestParamInfo<CrashCase> &param) { return std::string(param.param.name); });

TEST_F(HookRun, AnAutThatQuitsDuringTheTestIsGoneForLaterWaits)
{
    testCase(QStringLiteral(
        "function main() {\n"
        "    var app = startApplication(\"addressbook\");\n"
        "    activateItem(waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"}), \"File\");\n"
        "    activateItem(waitForObject({type: \"QMenu\", objectName: \"fileMenu\"}), \"Quit\");\n"
        "    for (var i = 0; i < 600 && app.isRunning; ++i)\n"
        "        snooze(0.1);\n"
        "    test.verify(!app.isRunning, \"the AUT quit\");\n"
        "    try {\n"
        "        waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"}, 60000);\n"
        "        test.fail(\"found an object of a quit AUT\");\n"
        "    } catch (e) {\n"
        "        test.compare(String(e).indexOf(\"Lost connection to AUT\") >= 0, true, String(e));\n"
        "    }\n"
        "}\n"));
    expectOnlyPasses(2);
}

TEST_F(HookRun, TwoAutsInOneTestCaseKeepTheirOwnState)
{
    testCase(QStringLiteral(
                 "var table = {type: \"QTableWidget\", objectName: \"contactTable\"};\n"
                 "function main() {\n"
                 "    var full = startApplication(\"addressbook \" + \"%1\");\n"
                 "    var empty = startApplication(\"addressbook\");\n"
                 "    test.verify(full.pid != empty.pid, \"two processes\");\n"
                 "    test.compare(currentApplicationContext().pid, empty.pid, \"the last started is current\");\n"
                 "    test.compare(waitForObject(table).rowCount, 0, \"empty book\");\n"
                 "    test.verify(setApplicationContext(full), \"switch to the full book\");\n"
                 "    test.compare(waitForObject(table).rowCount, 2, \"full book\");\n"
                 "    clickItem(waitForObject(table), \"Bob\");\n"
                 "    keyPress(waitForObject(table), \"<Delete>\");\n"
                 "    test.compare(waitForObject(table).rowCount, 1, \"one removed from the full book\");\n"
                 "    test.verify(setApplicationContext(empty), \"switch back\");\n"
                 "    test.compare(waitForObject(table).rowCount, 0, \"the empty book stays empty\");\n"
                 "}\n")
                 .arg(addressBook({"Ann Smith", "Bob Jones"})));
    expectOnlyPasses(8);
}

TEST_P(HookRunPerQt, AttachesToAnAutStartedByPravikstartaut)
{
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    QProcess aut;
    aut.setProcessEnvironment(environment());
    aut.start(QStringLiteral(PRAVIKSTARTAUT_PATH),
              {"--port", QString::number(port), m_addressBookPath, addressBook({"Ann Smith"})});
    ASSERT_TRUE(aut.waitForStarted());
    const bool ready = waitUntil([&] { return listening(port) || aut.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(ready && aut.state() == QProcess::Running) << aut.readAllStandardError().toStdString();

    serverSettings(QStringLiteral("AttachableAUTs/addressbook = \"127.0.0.1:%1\"\n").arg(port));
    testCase(QStringLiteral("function main() {\n"
                            "    var app = attachToApplication(\"addressbook\");\n"
                            "    test.compare(app.pid, %1, \"the started process\");\n"
                            "    var table = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
                            "    test.compare(waitForObjectItem(table, 0, 0).text, \"Ann\", \"its contact\");\n"
                            "}\n")
                 .arg(aut.processId()));
    expectOnlyPasses(2);

    aut.terminate();
    if (!aut.waitForFinished(30000)) {
        aut.kill();
        aut.waitForFinished();
    }
}

} // namespace
} // namespace Pravik::Testing

namespace Pravik::Testing {
namespace {

struct EarlyEndCase
{
    const char *name;
    QString program; // registered as "early"
    QString arguments;
    QStringList expected; // each in the one result that reports the failed start
};

class EarlyEnd : public HookRun, public ::testing::WithParamInterface<EarlyEndCase>
{
};

// A program that ends before it registers is reported with its exit and its last words on
// standard error, at once, not as a start that timed out.
TEST_P(EarlyEnd, AnAutThatEndsBeforeItRegistersSaysHowAndWhy)
{
    write(QStringLiteral("missing.qml"), QStringLiteral("import QtQuick 2.15\nimport NoSuch.Module 1.0\nItem {}\n"));
    write(QStringLiteral("dies.sh"), QStringLiteral("#!/bin/sh\necho 'Failed to create OpenGL context' >&2\nkill -ABRT $$\n"));
    QFile::setPermissions(path(QStringLiteral("dies.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    write(QStringLiteral("notqt.py"),
          QStringLiteral("#!/usr/bin/python3\nimport sys\nsys.stderr.write('no window today\\n')\nsys.exit(3)\n"));
    QFile::setPermissions(path(QStringLiteral("notqt.py")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString program = GetParam().program.startsWith(QLatin1Char('/')) ? GetParam().program : path(GetParam().program);
    serverSettings(QStringLiteral("AUTs/early = \"%1\"\n").arg(program));
    testCase(QStringLiteral("function main() {\n"
                            "    try {\n"
                            "        startApplication(\"early %1\");\n"
                            "    } catch (e) {\n"
                            "        test.log(\"start failed: \" + e);\n"
                            "    }\n"
                            "}\n")
                 .arg(GetParam().arguments.arg(path(QStringLiteral("missing.qml")))));
    runSuite();
    const QStringList lines = results();
    const QStringList failed = linesWith(lines, {"before it connected to Pravik"});
    ASSERT_EQ(failed.size(), 1) << joined(lines);
    for (const QString &part : GetParam().expected)
        EXPECT_TRUE(failed.at(0).contains(part)) << qPrintable(part) << "\n" << joined(lines);
}

class EarlyEndOfTheCommandLineAut : public HookRun
{
};

// The AUT the runner starts itself ends the test case as soon as it is gone, not after the
// start time-out.
TEST_F(EarlyEndOfTheCommandLineAut, EndsTheTestCaseAtOnceWithTheReason)
{
    write(QStringLiteral("missing.qml"), QStringLiteral("import QtQuick 2.15\nimport NoSuch.Module 1.0\nItem {}\n"));
    serverSettings(QStringLiteral("AUTs/early = \"/usr/lib/qt5/bin/qmltestrunner\"\nAUTTimeout = 600\n"));
    testCase(QStringLiteral("function main() { test.pass(\"ran\"); }\n"));
    runSuite({"--aut", "early", "-input", path(QStringLiteral("missing.qml"))});
    const QStringList lines = results();
    const QStringList fatal = linesWith(lines, {"fatal|Starting application|"});
    ASSERT_EQ(fatal.size(), 1) << joined(lines);
    EXPECT_TRUE(fatal.at(0).contains(QLatin1String("exited with code 1 before it connected to Pravik"))) << joined(lines);
    EXPECT_TRUE(fatal.at(0).contains(QLatin1String("is not installed"))) << joined(lines);
}

class NeverHooked : public HookRun
{
};

// A program that never loads Qt and does not end either (a launcher script that waits, a
// program with its Qt linked statically) fails its start at the time-out with the reason the
// server sees and its last words on standard error, and the start ends it.
TEST_F(NeverHooked, AnAutThatNeverLoadsQtSaysSoAtTheTimeout)
{
    write(QStringLiteral("sleeper.sh"), QStringLiteral("#!/bin/sh\necho $$ > '%1'\necho 'waiting for a licence' >&2\n"
                                                       "exec sleep 60\n")
                                            .arg(path(QStringLiteral("sleeper.pid"))));
    QFile::setPermissions(path(QStringLiteral("sleeper.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    serverSettings(QStringLiteral("AUTs/sleeper = \"%1\"\nAUTTimeout = 2\n").arg(path(QStringLiteral("sleeper.sh"))));
    testCase(QStringLiteral("function main() {\n"
                            "    try {\n"
                            "        startApplication(\"sleeper\");\n"
                            "    } catch (e) {\n"
                            "        test.log(\"start failed: \" + e);\n"
                            "    }\n"
                            "}\n"));
    runSuite();
    const QStringList lines = results();
    const QStringList failed = linesWith(lines, {"did not register and initialise in time"});
    ASSERT_EQ(failed.size(), 1) << joined(lines);
    EXPECT_TRUE(failed.at(0).contains(QLatin1String("is still running and has not loaded Qt"))) << joined(lines);
    EXPECT_TRUE(failed.at(0).contains(QLatin1String("waiting for a licence"))) << joined(lines);
    // What the failed start launched went with it, before the suite ended.
    QFile pid(path(QStringLiteral("sleeper.pid")));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_TRUE(processGone(pid.readAll().trimmed().toLongLong())) << "the program of the failed start runs on";
}

// The same program as the suite's AUT, started before the script: its start times out, the
// run lets go of it, and the server ends it rather than leave it running after the suite.
TEST_F(NeverHooked, ASuitesAutThatNeverRegistersEndsWithTheFailedStart)
{
    write(QStringLiteral("sleeper.sh"), QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 1000\n")
                                            .arg(path(QStringLiteral("sleeper.pid"))));
    QFile::setPermissions(path(QStringLiteral("sleeper.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    serverSettings(QStringLiteral("AUTs/sleeper = \"%1\"\nAUTTimeout = 2\n").arg(path(QStringLiteral("sleeper.sh"))));
    write(QStringLiteral("suite/suite.conf"),
          QStringLiteral("AUT=sleeper\nLANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=true\n"));
    testCase(QStringLiteral("function main() {\n    test.log(\"never here\");\n}\n"));
    runSuite();
    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"Starting application", "timed out"}).size(), 1) << joined(lines);
    QFile pid(path(QStringLiteral("sleeper.pid")));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 sleeper = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    // The server ends it with TERM, and KILL after its grace period.
    EXPECT_TRUE(waitUntil([&] { return processGone(sleeper); }, 60000)) << "the program of the failed start runs on";
    if (!processGone(sleeper))
        ::kill(pid_t(sleeper), SIGKILL);
}

// Attach keys that differ (here the application's from its environment, the server's from
// the settings folder) are named as such, with where each side took its key from.
TEST_F(NeverHooked, AnAttachWithAnotherKeySaysWhereEachSideTookItsKeyFrom)
{
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    QProcess aut;
    QProcessEnvironment autEnvironment = environment();
    autEnvironment.insert(QStringLiteral("PRAVIK_ATTACH_TOKEN"), QStringLiteral("another key"));
    aut.setProcessEnvironment(autEnvironment);
    aut.start(QStringLiteral(PRAVIKSTARTAUT_PATH), {"--port", QString::number(port), m_addressBookPath});
    ASSERT_TRUE(aut.waitForStarted());
    const auto stop = qScopeGuard([&aut] {
        aut.kill();
        aut.waitForFinished();
    });
    const bool ready = waitUntil([&] { return listening(port) || aut.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(ready && aut.state() == QProcess::Running) << aut.readAllStandardError().toStdString();

    serverSettings(QStringLiteral("AttachableAUTs/addressbook = \"127.0.0.1:%1\"\n").arg(port));
    testCase(QStringLiteral("function main() {\n"
                            "    try {\n"
                            "        attachToApplication(\"addressbook\");\n"
                            "    } catch (e) {\n"
                            "        test.log(\"attach failed: \" + e);\n"
                            "    }\n"
                            "}\n"));
    runSuite();
    const QStringList lines = results();
    const QStringList failed = linesWith(lines, {"attach failed: ", "connecting to AUT failed."});
    ASSERT_EQ(failed.size(), 1) << joined(lines);
    EXPECT_TRUE(failed.at(0).contains(QLatin1String("refused the server's attach key"))) << joined(lines);
    EXPECT_TRUE(failed.at(0).contains(QLatin1String("the application took its key from PRAVIK_ATTACH_TOKEN")))
        << joined(lines);
    EXPECT_TRUE(failed.at(0).contains(
        QStringLiteral("the server took its key from %1").arg(path(QStringLiteral("settings/ver1/attach.key")))))
        << joined(lines);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, EarlyEnd,
    ::testing::Values(
        // A Qt Quick program from Debian (qtdeclarative5-dev-tools) whose QML needs a module
        // that is not installed.
        EarlyEndCase{"MissingQmlModule", "/usr/lib/qt5/bin/qmltestrunner", "-input %1",
                     {"exited with code 1", "module \"NoSuch.Module\" is not installed"}},
        EarlyEndCase{"AbortsAtStart", "dies.sh", "", {"signal 6 (SIGABRT)", "Failed to create OpenGL context"}},
        // A program that never starts Qt (a Python script that does not import it): the
        // hook's bootstrap says so as the program ends.
        EarlyEndCase{"NotAQtProgram", "notqt.py", "",
                     {"exited with code 3", "no window today", "pravikhook: the program ended before it started Qt"}}),
    [](const ::testing::TestParamInfo<EarlyEndCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik::Testing
