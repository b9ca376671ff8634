// The interactive modes against the real address book and server: --startapp with its
// event lines and commands, and --record attached to an address book that a test script
// drives, whose recording then runs as a test case of its own and passes.

#include "interactiverun.h"

#include "support/waituntil.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/types.h>

namespace Pravik::Testing {
namespace {

// End-to-end tests that start the runner and other tools as child processes against a server from
// the Interactive fixture, write commands to their standard input and read their output until
// expected text appears. The startapp tests check the announcement line, unknown commands, exit
// and the end of the application. RecordedDrive runs a driver test script that exchanges files
// with the test (appid.txt, go, done, collected), attaches a recorder by application id between
// them, and then replays the recorded snippet as a new test case with its own checks. SuiteRecords
// records an empty test case in each suite language, RecorderCommands covers endrecord, console
// signals, an unwritable data file and exit without writing, and the last test attaches to an
// application started separately. In each recording the file exchange fixes the order: the driver
// starts the application, the test attaches the recorder, the driver acts, the test ends the
// recording, and the driver finishes.
TEST_F(Interactive, StartappAnnouncesTheApplicationAnswersCommandsAndEndsOnExit)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    QProcess starter;
    startRunner(starter, port, {"--startapp", "--aut", "addressbook", addressBook({"Ann Smith"})});
    QString out;
    awaitOutput(starter, QStringLiteral("application registered server:"), &out);
    ASSERT_TRUE(out.contains(QRegularExpression(
        QStringLiteral("application registered server: \\S+ %1 aut: addressbook \\d+\n").arg(port))))
        << out.toStdString() << starter.readAllStandardError().toStdString();

    starter.write("bogus command\n");
    QString err;
    // readAllStandardError drains the buffer, so each poll appends to err rather than replacing
    // it; otherwise a line split across two reads would never match.
    waitUntil([&] {
        err += QString::fromUtf8(starter.readAllStandardError());
        return err.contains(QLatin1String("Unknown Command: bogus command\n"));
    }, kLineLimitMs);
    // The runner reports the unknown line on standard error and keeps reading, which is why the
    // exit command after it still ends the run with 0.
    EXPECT_TRUE(err.contains(QLatin1String("Unknown Command: bogus command\n"))) << err.toStdString();
    starter.write("exit\n");
    const ProcessRun run = finishProcess(starter, kLineLimitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // One application, one announcement: an IDE counts these lines.
    EXPECT_EQ((out + run.out).count(QLatin1String("application registered")), 1) << (out + run.out).toStdString();
}

TEST_F(Interactive, StartappReportsTheEndOfTheApplicationAndEndsWithIt)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    QProcess starter;
    startRunner(starter, port, {"--startapp", "--aut", "addressbook"});
    QString out;
    awaitOutput(starter, QStringLiteral("application registered server:"), &out);
    // The number after the application's name is captured so the closing line can be matched
    // against it further down.
    const QRegularExpressionMatch registered =
        QRegularExpression(QStringLiteral("aut: addressbook (\\d+)\n")).match(out);
    ASSERT_TRUE(registered.hasMatch()) << out.toStdString();

    // The application ends (the server's child, killed from outside); the runner says so and ends.
    const QList<qint64> pids = childPids(m_server.processId());
    ASSERT_EQ(pids.size(), 1) << "the server runs one application";
    // SIGKILL cannot be caught, so the application gets no chance to end itself in an orderly way.
    ASSERT_EQ(::kill(pid_t(pids.first()), SIGKILL), 0);
    // The runner has to notice the application's end by itself; finishProcess waits at most
    // kLineLimitMs for that.
    const ProcessRun run = finishProcess(starter, kLineLimitMs);
    out += run.out;
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // After the end, the runner prints the port and the application id again, e.g. ":4321 17\n"
    // for port 4321 and id 17, taken from the registration line.
    EXPECT_TRUE(out.contains(QStringLiteral(":%1 %2\n").arg(port, registered.captured(1))))
        << out.toStdString();
    // Killed from outside, the end may be reported either as an exit or as a crash, so both
    // wordings are accepted.
    EXPECT_TRUE(out.contains(QLatin1String("application exited: ")) || out.contains(QLatin1String("application crashed: ")))
        << out.toStdString();
}

// The text of one element of the recording's data file.
QString dataFileElement(const QString &file, const QString &element)
{
    QFile data(file);
    if (!data.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&data);
    // readNextStartElement returns false at each end element, so the loop goes on while input is
    // left, and in this way visits every start element at any depth; the first one with a matching
    // name wins.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == element)
            return xml.readElementText();
    }
    return QString();
}

// What a recorder attached to an application made of what a test script did to it.
struct DrivenRecording
{
    ProcessRun recorder;
    QString header;
    QString snippet;
};

// What the driving test script does: the application it starts (startApplication's
// argument), an object to wait for before the recorder attaches, and the input actions
// that the recorder records, ending with a wait for what they did.
struct Drive
{
    QString start;
    QString ready;
    QString actions;
};

Drive addressBookDrive()
{
    // In the typed text the script source "Ann \"A\\" gives the value Ann "A\, so the recording
    // has to escape both the quote and the backslash again for its own string literal to match.
    return {QStringLiteral("addressbook"), QStringLiteral("{type: \"QTableWidget\", objectName: \"contactTable\"}"),
            QStringLiteral(
                "    activateItem(waitForObject({type: \"QMenuBar\"}), \"Edit|Add...\");\n"
                "    type(waitForObject({type: \"QLineEdit\", objectName: \"firstNameEdit\"}), \"Ann \\\"A\\\\\");\n"
                "    type(waitForObject({type: \"QLineEdit\", objectName: \"lastNameEdit\"}), \"Smith\");\n"
                "    clickButton(waitForObject({type: \"QPushButton\", objectName: \"okButton\"}));\n"
                "    waitForObjectItem({type: \"QTableWidget\", objectName: \"contactTable\"}, \"Smith\");\n")};
}

// Fixture for tests in which a driver test script acts on an application while a recorder attached
// to it by id records those actions.
class RecordedDrive : public Interactive
{
protected:
    // The driver: starts the application, tells the test its id, waits until the recorder
    // runs, runs the drive's input actions, says it is done, runs lastAction and waits until
    // the recording is collected. With crashes, lastAction ends the application.
    DrivenRecording recordDrive(const Drive &drive, const QString &lastAction = QString(), bool crashes = false)
    {
        DrivenRecording result;
        const QString port = startServer();
        EXPECT_FALSE(port.isEmpty());
        // waitFor polls up to 1200 times at 0.1 s, so the driver waits at most about 120 s for a
        // file the test creates; %1 is the test's directory, shared by both sides through the
        // server.
        testCase(QStringLiteral(
                     "function waitFor(server, file) {\n"
                     "    for (var i = 0; i < 1200 && !server.exists(file); ++i)\n"
                     "        snooze(0.1);\n"
                     "}\n"
                     "function main() {\n"
                     "    var app = startApplication(\"%2\");\n"
                     "    var server = connectToServer();\n"
                     "    waitForObject(%3);\n"
                     "    server.createTextFile(\"%1/appid.txt\", String(app.id));\n"
                     "    waitFor(server, \"%1/go\");\n"
                     "%4"
                     "    server.createTextFile(\"%1/done\", \"\");\n"
                     "    %5\n"
                     "    waitFor(server, \"%1/collected\");\n"
                     "}\n")
                     .arg(m_dir.path(), drive.start, drive.ready, drive.actions, lastAction),
                 QStringLiteral("tst_drive"));
        // The driver suite runs with the fixture's environment and writes a JSON report, read back
        // later to check that the driver itself passed.
        m_suite.setProcessEnvironment(environment());
        m_suite.setWorkingDirectory(m_dir.path());
        m_suite.start(QStringLiteral(PRAVIKRUNNER_PATH), {"--port", port, "--testsuite", "suite", "--reportgen",
                                                          "json," + path("drive.json")});
        const QString appIdFile = path(QStringLiteral("appid.txt"));
        // Waits for appid.txt to have content, not just to exist, so that the id read below is
        // complete; a driver that ended early also stops the wait.
        waitUntil([&] { return QFileInfo(appIdFile).size() > 0 || m_suite.state() == QProcess::NotRunning; },
                  kHookRunLimitMs);
        QFile appId(appIdFile);
        if (!appId.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "the driver did not start: " << m_suite.readAllStandardError().toStdString();
            return result;
        }

        QProcess recorder;
        // The id is trimmed because the driver writes it with String(app.id), and any whitespace
        // around it would break the --autid value.
        startRunner(recorder, port,
                    QStringList{"--record", "--autid", QString::fromLatin1(appId.readAll()).trimmed(), "--outfile",
                                "recording.xml", "--objectmap", path(QStringLiteral("suite/objects.map"))}
                        + m_recorderOptions);
        QString out;
        // The recorder must have initialized before go is written, or the driver's actions would
        // run before anything records them.
        awaitOutput(recorder, QStringLiteral("Recording initialized."), &out);
        EXPECT_TRUE(out.contains(QLatin1String("Recording initialized.\n")))
            << out.toStdString() << recorder.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("RUNNERID: "))) << out.toStdString();

        // Creates the go file the driver's waitFor polls for, which releases its input actions.
        write(QStringLiteral("go"), QString());
        // done marks the end of the actions; a driver that stopped for another reason also ends
        // the wait, so the test never hangs here.
        waitUntil([&] { return QFileInfo::exists(path(QStringLiteral("done"))) || m_suite.state() == QProcess::NotRunning; },
                  kHookRunLimitMs);
        // A crashing application ends the driver's test case, and with it the driver.
        if (crashes)
            finishProcess(m_suite, kHookRunLimitMs);
        // endrecord makes the recorder write its data file and end; its exit code is checked even
        // when the application crashed.
        recorder.write("endrecord\n");
        result.recorder = finishProcess(recorder, kHookRunLimitMs);
        EXPECT_EQ(result.recorder.exitCode, 0) << result.recorder.err.toStdString();
        // Releases the driver from its last waitFor, which otherwise would hold it for up to about
        // 120 s.
        write(QStringLiteral("collected"), QString());
        // After a crash the driver failed by design, so only a driver that ran to its end is
        // checked for a passing run and exactly one test case run.
        if (!crashes) {
            // The driver passed, its own checks too: what was recorded is what the actions did.
            const ProcessRun driven = finishProcess(m_suite, kHookRunLimitMs);
            const QList<QJsonObject> driverRuns = jsonTestCaseRuns(readJsonReport(path("drive.json")), "tst_drive");
            EXPECT_EQ(driven.exitCode, 0) << driven.err.toStdString() << joined(resultLines(driverRuns.value(0)));
            EXPECT_EQ(driverRuns.size(), 1);
        }
        // Both parts come from the same data file; a missing file gives two empty strings.
        result.header = dataFileElement(path(QStringLiteral("recording.xml")), QStringLiteral("scriptHeader"));
        result.snippet = dataFileElement(path(QStringLiteral("recording.xml")), QStringLiteral("scriptSnippet"));
        return result;
    }

    // Options the recorder gets beyond the application and its output (--lang).
    QStringList m_recorderOptions;

    // The recording as a test case of its own, in a fresh start of the application, with
    // checks of the state it left behind after it: they all pass.
    void expectReplayPasses(const QString &start, const QString &snippet, const QString &checks, int passes)
    {
        // The snippet and the checks are pasted into main without separators, so both must end
        // with a newline.
        testCase(QStringLiteral("function main() {\n"
                                "    startApplication(\"%1\");\n"
                                "%2"
                                "%3"
                                "}\n")
                     .arg(start, snippet, checks),
                 QStringLiteral("tst_replay"));
        // Without the driver's directory the suite run below runs only the replay, not the driver
        // a second time.
        QDir(path(QStringLiteral("suite/tst_drive"))).removeRecursively();
        // With --exitCodeOnFail 3 a failing check ends the run with 3, so the expected 0 means
        // every check passed.
        const ProcessRun replay = runSuite({"--exitCodeOnFail", "3"});
        EXPECT_EQ(replay.exitCode, 0) << replay.err.toStdString() << "\n" << snippet.toStdString();
        const QStringList lines = results(QStringLiteral("tst_replay"));
        EXPECT_EQ(linesWith(lines, {"pass|"}).size(), passes) << joined(lines) << "\n" << snippet.toStdString();
        // With the count of pass lines equal to the count of all lines, no line of another kind (a
        // failure or a warning) can slip through.
        EXPECT_EQ(lines.size(), passes) << joined(lines);
    }
};

// Records the address book drive in the default script language and replays it; the replay checks
// one row whose text is exactly what was typed.
TEST_F(RecordedDrive, ARecordingOfWhatAScriptDidReplaysAsATestThatPasses)
{
    const DrivenRecording recorded = recordDrive(addressBookDrive());
    const QString &snippet = recorded.snippet;
    // The menu path has to be recorded as text, not as coordinates, for the replay to reach the
    // same dialog.
    EXPECT_TRUE(snippet.contains(QLatin1String("\"Edit|Add...\");\n"))) << snippet.toStdString();
    // The C++ literal here is the script text "Ann \"A\\"); so this checks that the quote and the
    // backslash come out escaped in the recording, as in the drive.
    EXPECT_TRUE(snippet.contains(QLatin1String("\"Ann \\\"A\\\\\");\n"))) << snippet.toStdString();
    EXPECT_TRUE(snippet.contains(QLatin1String("clickButton(waitForObject("))) << snippet.toStdString();
    // The recorder was given suite/objects.map and writes the names of the objects it recorded
    // there, so the file must not be empty.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("suite/objects.map"))).size() > 0);

    // The recording adds the same contact.
    expectReplayPasses(
        QStringLiteral("addressbook"), snippet,
        QStringLiteral("    var table = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
                       "    test.compare(table.rowCount, 1, \"one contact\");\n"
                       "    test.compare(waitForObjectItem(table, 0, 0).text, \"Ann \\\"A\\\\\", \"as typed\");\n"),
        2);
}

TEST_F(RecordedDrive, APythonRecordingOfWhatAScriptDidReplaysAsATestThatPasses)
{
    // Set before recordDrive, which appends these options to the recorder's command line.
    m_recorderOptions = QStringList{"--lang", "python"};
    const DrivenRecording recorded = recordDrive(addressBookDrive());
    // In Python the header carries the def main(): line, so header and snippet together form the
    // whole script.
    const QString script = recorded.header + recorded.snippet;
    EXPECT_TRUE(script.contains(QLatin1String("\ndef main():\n"))) << script.toStdString();
    EXPECT_TRUE(script.contains(QLatin1String("\"Ann \\\"A\\\\\")\n"))) << script.toStdString();
    EXPECT_TRUE(script.contains(QLatin1String("clickButton(waitForObject("))) << script.toStdString();
    // No semicolon line endings and no var declarations: nothing of JavaScript leaks into the
    // Python script.
    EXPECT_FALSE(script.contains(QLatin1String(";\n"))) << script.toStdString();
    EXPECT_FALSE(script.contains(QLatin1String("var "))) << script.toStdString();

    // The recorder's script as it wrote it; attached by application id, it cannot know the
    // program, and its header says where to start it. Checks of the state it left follow.
    const QString startHere = QStringLiteral("    # The recording does not name the application under test: start it here.\n");
    ASSERT_TRUE(script.contains(startHere)) << script.toStdString();
    // The whole script is written as test.py, with the placeholder line swapped for a start of the
    // address book and the checks appended at the indentation of main's body.
    write(QStringLiteral("suite/tst_replay/test.py"),
          QString(script).replace(startHere, QStringLiteral("    startApplication(\"addressbook\")\n"))
              + QStringLiteral("    table = waitForObject({\"type\": \"QTableWidget\", \"objectName\": \"contactTable\"})\n"
                               "    test.compare(table.rowCount, 1, \"one contact\")\n"
                               "    test.compare(waitForObjectItem(table, 0, 0).text, \"Ann \\\"A\\\\\", \"as typed\")\n"));
    // As in expectReplayPasses, the driver's directory goes so that only tst_replay runs.
    QDir(path(QStringLiteral("suite/tst_drive"))).removeRecursively();
    const ProcessRun replay = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(replay.exitCode, 0) << replay.err.toStdString() << "\n" << script.toStdString();
    const QStringList lines = results(QStringLiteral("tst_replay"));
    EXPECT_EQ(linesWith(lines, {"pass|"}).size(), 2) << joined(lines) << "\n" << script.toStdString();
    EXPECT_EQ(lines.size(), 2) << joined(lines);
}

TEST_F(RecordedDrive, AQtQuickControlsFormIsRecordedByWhatWasChosenAndReplaysToTheSameState)
{
    // Makes quicktestapp known to the server under that name, so startApplication("quicktestapp
    // controls") can start it with an argument.
    serverSettings(QStringLiteral("AUTs/quicktestapp = \"%1\"\n").arg(QStringLiteral(QUICKTESTAPP_PATH)));
    // Clicks and keys as a user makes them: the combo box opened and an entry of its list
    // clicked, a tab clicked.
    const DrivenRecording recorded = recordDrive(
        {QStringLiteral("quicktestapp controls"), QStringLiteral("{type: \"Button\", text: \"Add\"}"),
         QStringLiteral("    clickButton(waitForObject({type: \"Button\", text: \"Add\"}));\n"
                        "    var name = waitForObject({type: \"TextField\", objectName: \"name\"});\n"
                        "    mouseClick(name);\n"
                        "    type(name, \"Ann \\\"A\\\\<Return>\");\n"
                        "    clickButton(waitForObject({type: \"CheckBox\", text: \"Urgent\"}));\n"
                        "    mouseClick(waitForObject({type: \"ComboBox\", objectName: \"fruit\"}));\n"
                        "    mouseClick(waitForObject({type: \"ItemDelegate\", text: \"Banana\"}));\n"
                        "    mouseClick(waitForObject({type: \"TabButton\", text: \"Details\"}));\n"
                        "    test.compare(waitForObject({type: \"TabBar\"}).currentIndex, 1, \"the tab chosen\");\n"
                        "    test.compare(waitForObject({type: \"ComboBox\"}).currentText, \"Banana\", \"the fruit chosen\");\n")});
    // The drive used plain mouse clicks on the combo box, its entry and the tab; the recorder has
    // to turn them into actions by text.
    const QString &snippet = recorded.snippet;
    EXPECT_TRUE(snippet.contains(QLatin1String("\"Ann \\\"A\\\\<Return>\");\n"))) << snippet.toStdString();
    // The combo box choice is recorded by the text of the entry, Banana, not by its position.
    EXPECT_TRUE(snippet.contains(QLatin1String("\"), \"Banana\");\n"))) << snippet.toStdString();
    EXPECT_TRUE(snippet.contains(QLatin1String("\"), \"Details\");\n"))) << snippet.toStdString();
    // Two: the Add button and the Urgent check box, which the drive also clicked with clickButton.
    EXPECT_EQ(snippet.count(QLatin1String("clickButton(")), 2) << snippet.toStdString();
    EXPECT_EQ(snippet.count(QLatin1String("clickItem(")), 1) << snippet.toStdString();
    // One clickTab for Details; opening the combo box and clicking its entry become the single
    // clickItem above rather than two clicks.
    EXPECT_EQ(snippet.count(QLatin1String("clickTab(")), 1) << snippet.toStdString();
    // Only the click into the text field has nothing better than its coordinates.
    EXPECT_EQ(snippet.count(QLatin1String("mouseClick(")), 1) << snippet.toStdString();

    // Five test.compare calls, so five pass lines; clicks equal to 1 also shows that the replay
    // pressed Add no more than once.
    expectReplayPasses(
        QStringLiteral("quicktestapp controls"), snippet,
        QStringLiteral("    test.compare(waitForObject({type: \"Button\", text: \"Add\"}).clicks, 1, \"clicked once\");\n"
                       "    test.compare(waitForObject({type: \"TextField\"}).text, \"Ann \\\"A\\\\\", \"as typed\");\n"
                       "    test.compare(waitForObject({type: \"CheckBox\"}).checked, true, \"checked\");\n"
                       "    test.compare(waitForObject({type: \"ComboBox\"}).currentText, \"Banana\", \"the fruit chosen\");\n"
                       "    test.compare(waitForObject({type: \"TabBar\"}).currentIndex, 1, \"the tab chosen\");\n"),
        5);
}

TEST_F(RecordedDrive, AWidgetComboBoxChoiceAndATabAreRecordedByTheirTextsAndReplayToTheSameState)
{
    // The gallery example from the system's Qt 5 packages; the test stops with a hint when it is
    // not installed.
    const QString gallery = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt5/examples/widgets/gallery/gallery");
    ASSERT_TRUE(QFileInfo(gallery).isExecutable())
        << gallery.toStdString() << " is missing: install qtbase5-examples (scripts/install-deps.sh)";
    serverSettings(QStringLiteral("AUTs/gallery = \"%1\"\n").arg(gallery));
    // The hook's clickItem and clickTab click as a user does: the combo box's list opens and
    // the entry in it is clicked; the tab is clicked in the tab bar.
    const DrivenRecording recorded = recordDrive(
        {QStringLiteral("gallery"), QStringLiteral("{type: \"QComboBox\"}"),
         QStringLiteral("    clickItem(waitForObject({type: \"QComboBox\"}), \"Windows\");\n"
                        "    clickTab(waitForObject({type: \"QTabWidget\"}), \"Table\");\n"
                        "    test.compare(waitForObject({type: \"QComboBox\"}).currentText, \"Windows\", \"the style chosen\");\n"
                        "    test.compare(waitForObject({type: \"QTabWidget\"}).currentIndex, 1, \"the tab chosen\");\n")});
    const QString &snippet = recorded.snippet;
    // The object is a single quoted name ending in QComboBox, followed by the chosen entry's text;
    // the regex leaves the start of the name open.
    EXPECT_TRUE(snippet.contains(QRegularExpression(QStringLiteral("clickItem\\(waitForObject\\(\"[^\"]*QComboBox\"\\), \"Windows\"\\);\n"))))
        << snippet.toStdString();
    EXPECT_TRUE(snippet.contains(QRegularExpression(QStringLiteral("clickTab\\(waitForObject\\(\"[^\"]*QTabWidget\"\\), \"Table\"\\);\n"))))
        << snippet.toStdString();
    // No action fell back to coordinates.
    EXPECT_FALSE(snippet.contains(QLatin1String("mouseClick("))) << snippet.toStdString();

    expectReplayPasses(
        QStringLiteral("gallery"), snippet,
        QStringLiteral("    test.compare(waitForObject({type: \"QComboBox\"}).currentText, \"Windows\", \"the style chosen\");\n"
                       "    test.compare(waitForObject({type: \"QTabWidget\"}).currentIndex, 1, \"the tab chosen\");\n"),
        2);
}

TEST_F(RecordedDrive, AnApplicationThatCrashesKeepsWhatWasRecordedAndTheRecorderSaysSo)
{
    // Presumably makes the address book crash when its new action runs, which the last action
    // File|New triggers, after the contact was added.
    setAutEnvironment(QStringLiteral("ADDRESSBOOK_CRASH_ON"), QStringLiteral("newAction"));
    const DrivenRecording recorded = recordDrive(
        addressBookDrive(), QStringLiteral("activateItem(waitForObject({type: \"QMenuBar\"}), \"File|New\");"), true);
    // The recorder waits for the application's recording, which never arrives, and says that it
    // writes only the events received so far.
    EXPECT_TRUE(recorded.recorder.err.contains(QLatin1String("did not arrive: it ends with the events received so far.")))
        << recorded.recorder.err.toStdString();
    // The actions before the crash are still in the snippet: the last name typed and the OK click.
    EXPECT_TRUE(recorded.snippet.contains(QLatin1String("\"Smith\");\n"))) << recorded.snippet.toStdString();
    EXPECT_TRUE(recorded.snippet.contains(QLatin1String("clickButton(waitForObject("))) << recorded.snippet.toStdString();
}

} // namespace
} // namespace Pravik::Testing

namespace Pravik::Testing {
namespace {

// A suite in each language records a test case in that language.
struct SuiteRecording
{
    // Used as the test's name suffix by the instantiation below.
    const char *name;
    const char *language; // LANGUAGE= of suite.conf
    const char *file;     // the script it writes
    // The exact text the recording must produce for a run with no actions.
    const char *script;   // what it writes
};

// Parametrised over SuiteRecording, so one test body runs once for each language listed in the
// instantiation.
class SuiteRecords : public Interactive, public ::testing::WithParamInterface<SuiteRecording>
{
};

TEST_P(SuiteRecords, ANewTestCaseThatRunsAsRecorded)
{
    const SuiteRecording &language = GetParam();
    // IMPLICITAUTSTART=false matters for the replay: the recorded startApplication line is what
    // starts the address book.
    write(QStringLiteral("suite/suite.conf"),
          QStringLiteral("AUT=addressbook\nLANGUAGE=%1\nWRAPPERS=Qt\nIMPLICITAUTSTART=false\n").arg(QLatin1String(language.language)));
    // Names the suite knows already are not written again.
    write(QStringLiteral("suite/objects.map"), QStringLiteral(":known\t{type='QLabel' text='x'}\n"));
    m_suite.setProcessEnvironment(environment());
    m_suite.setWorkingDirectory(m_dir.path());
    // --local and --record with a test case path make the runner record a new test case itself
    // instead of attaching to an application by id.
    m_suite.start(QStringLiteral(PRAVIKRUNNER_PATH), {"--testsuite", "suite", "--local", "--record", "suite/tst_new"});
    QString out;
    awaitOutput(m_suite, QStringLiteral("Recording addressbook"), &out);
    ASSERT_TRUE(out.contains(QLatin1String("Recording addressbook"))) << out.toStdString()
                                                                     << m_suite.readAllStandardError().toStdString();
    // The recording runner is the suite's child; it is told to end as a user would.
    QString recorderPid;
    // /proc/<pid>/cmdline holds the arguments joined by NUL bytes; the byte search still finds
    // --testcase inside it, and the child that has it is the recording runner.
    for (const qint64 pid : childPids(m_suite.processId())) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains("--testcase"))
            recorderPid = QString::number(pid);
    }
    ASSERT_FALSE(recorderPid.isEmpty());
    QProcess signal;
    signal.setProcessEnvironment(environment());
    // The signal tool asks the recording runner to end the recording, as a user would, instead of
    // killing it.
    signal.start(QStringLiteral(PRAVIKRUNNER_SIGNAL_PATH), {recorderPid, "PRAVIK_END_RECORDING"});
    ASSERT_TRUE(signal.waitForFinished(kLineLimitMs));
    EXPECT_EQ(signal.exitCode(), 0) << signal.readAllStandardError().toStdString();
    const ProcessRun recorded = finishProcess(m_suite, kHookRunLimitMs);
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err.toStdString();

    QFile script(path(QStringLiteral("suite/tst_new/") + QLatin1String(language.file)));
    // If the script is missing, every output collected so far goes into the failure message.
    ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << out.toStdString() << recorded.out.toStdString() << recorded.err.toStdString();
    const QString text = QString::fromUtf8(script.readAll());
    // Byte for byte, since nothing was done while recording: only the start of the application.
    EXPECT_EQ(text, QString::fromUtf8(language.script));
    QFile map(path(QStringLiteral("suite/objects.map")));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    EXPECT_EQ(map.readAll().count(":known"), 1);
    const ProcessRun replay = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(replay.exitCode, 0) << replay.err.toStdString();
    EXPECT_EQ(runs(QStringLiteral("tst_new")).size(), 1);
    // The replay runs once and reports no result lines, because the script has no test.compare or
    // other check.
    EXPECT_EQ(results(QStringLiteral("tst_new")), QStringList()) << "a recording without actions checks nothing";
}

// The name generator gives each instance its language's name, e.g. .../JavaScript and .../Python.
INSTANTIATE_TEST_SUITE_P(
    E2E, SuiteRecords,
    ::testing::Values(SuiteRecording{"JavaScript", "JavaScript", "test.js",
                                     "function main() {\n    startApplication(\"addressbook\");\n}\n"},
                      SuiteRecording{"Python", "Python", "test.py", "\ndef main():\n    startApplication(\"addressbook\")\n"}),
    [](const ::testing::TestParamInfo<SuiteRecording> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik::Testing

namespace Pravik::Testing {
namespace {

// Address books started for an IDE, and a recorder attached to them by application id.
class RecorderCommands : public Interactive
{
protected:
    // Each starter is told to exit and waited for before the base TearDown, and then deleted,
    // because m_starters owns them.
    void TearDown() override
    {
        for (QProcess *starter : m_starters) {
            starter->write("exit\n");
            finishProcess(*starter, kLineLimitMs);
            delete starter;
        }
        Interactive::TearDown();
    }
    // Starts one address book; its application id.
    QString startAddressBook(const QString &port)
    {
        auto *starter = new QProcess;
        m_starters << starter;
        startRunner(*starter, port, {"--startapp", "--aut", "addressbook"});
        QString out;
        awaitOutput(*starter, QStringLiteral("application registered server:"), &out);
        return QRegularExpression(QStringLiteral("aut: addressbook (\\d+)\n")).match(out).captured(1);
    }
    // Passes each id as its own --autid and waits until the recorder has initialized; outfile
    // defaults to recording.xml in the working directory.
    void startRecorder(QProcess &recorder, const QString &port, const QStringList &ids,
                       const QString &outfile = QStringLiteral("recording.xml"))
    {
        QStringList arguments{"--record", "--outfile", outfile};
        for (const QString &id : ids)
            arguments << "--autid" << id;
        startRunner(recorder, port, arguments);
        QString out;
        awaitOutput(recorder, QStringLiteral("Recording initialized."), &out);
        EXPECT_TRUE(out.contains(QLatin1String("Recording initialized.\n")))
            << out.toStdString() << recorder.readAllStandardError().toStdString();
        // An application named twice is recorded once.
        QStringList distinct = ids;
        distinct.removeDuplicates();
        // {first, second, first} lists three ids but two applications, so two RUNNERID lines are
        // expected.
        EXPECT_EQ(out.count(QLatin1String("RUNNERID: ")), distinct.size()) << out.toStdString();
        // The duplicate is checked too, but contains is satisfied by the one line that names it.
        for (const QString &id : ids)
            EXPECT_TRUE(out.contains(QStringLiteral("Recording application %1\n").arg(id))) << out.toStdString();
    }

    // Owned here: created in startAddressBook and deleted in TearDown.
    QList<QProcess *> m_starters;
};

TEST_F(RecorderCommands, EndrecordWritesTheFileOnceEveryApplicationHandedInItsRecording)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    const QString first = startAddressBook(port);
    const QString second = startAddressBook(port);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    QProcess recorder;
    // The first id is given twice, which startRecorder checks leads to one recording per
    // application.
    startRecorder(recorder, port, {first, second, first});
    // An unknown command is reported and skipped; the endrecord after it still writes the file.
    recorder.write("bogus\nendrecord\n");
    const ProcessRun run = finishProcess(recorder, kLineLimitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("Unknown Command\n"))) << run.err.toStdString();
    // Written by what the applications sent: both answered, none was waited for in vain.
    EXPECT_FALSE(run.err.contains(QLatin1String("did not arrive"))) << run.err.toStdString();
    QFile data(path(QStringLiteral("recording.xml")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    // Only the start of the data file is checked: the XML declaration and the opening recording
    // element.
    EXPECT_TRUE(data.readAll().startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<recording version=\"1.0\">\n"));
}

// Ctrl+C or a kill keeps what was recorded, as endrecord does, and the exit code says how it ended.
TEST_F(RecorderCommands, AConsoleSignalWritesWhatWasRecorded)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    const QString id = startAddressBook(port);
    ASSERT_FALSE(id.isEmpty());
    const QString file = path(QStringLiteral("recording.xml"));
    // Each signal gets a fresh recorder, and the old file is removed first so that the check below
    // sees what this run wrote.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        QFile::remove(file);
        QProcess recorder;
        startRecorder(recorder, port, {id});
        ASSERT_EQ(::kill(pid_t(recorder.processId()), signal), 0);
        const ProcessRun run = finishProcess(recorder, kLineLimitMs);
        // The process's exit status keeps only the low eight bits, so -42004 shows up as 236.
        EXPECT_EQ(run.exitCode, -42004 & 0xff) << signal << ": " << run.err.toStdString();
        QFile data(file);
        ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << signal;
        EXPECT_TRUE(data.readAll().startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<recording version=\"1.0\">\n"));
    }
}

// A data file that cannot be written says why and fails the run; a device stays a device.
TEST_F(RecorderCommands, ADataFileOnAFullDeviceSaysWhyAndEndsWithOne)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    const QString id = startAddressBook(port);
    ASSERT_FALSE(id.isEmpty());
    QProcess recorder;
    // Writing to /dev/full fails with "No space left on device", so the recorder's write fails at
    // endrecord.
    startRecorder(recorder, port, {id}, QStringLiteral("/dev/full"));
    recorder.write("endrecord\n");
    const ProcessRun run = finishProcess(recorder, kLineLimitMs);
    // Exit code 1 rather than 0 marks the failed write.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("The recording could not be written to /dev/full: No space left on device\n")))
        << run.err.toStdString();
    // The device must still be a device: the recorder must not have replaced it with a regular
    // file.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
}

TEST_F(RecorderCommands, ExitAndTheEndOfInputEndWithoutWriting)
{
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());
    const QString id = startAddressBook(port);
    ASSERT_FALSE(id.isEmpty());
    // exit and an empty input followed by closing stdin (the end of input) must both end the
    // recorder without a data file.
    for (const char *input : {"exit\n", ""}) {
        QProcess recorder;
        startRecorder(recorder, port, {id});
        recorder.write(input);
        recorder.closeWriteChannel();
        const ProcessRun run = finishProcess(recorder, kLineLimitMs);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The file is not removed between the two rounds, so the second check also holds only if
        // the first round wrote nothing.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("recording.xml")))) << input;
    }
}

} // namespace
} // namespace Pravik::Testing

namespace Pravik::Testing {
namespace {

// Checks that --startapp --attach fails while nothing listens at the configured address and
// succeeds once an application listens there.
TEST_F(Interactive, StartappAttachesToAnAttachableApplication)
{
    // A free port for the application to listen on; 0 means none was found.
    const quint16 autPort = freePort();
    ASSERT_NE(autPort, 0);
    // Registers addressbook as an attachable application at that local port, so the server
    // connects to it instead of starting it.
    serverSettings(QStringLiteral("AttachableAUTs/addressbook = \"127.0.0.1:%1\"\n").arg(autPort));
    const QString port = startServer();
    ASSERT_FALSE(port.isEmpty());

    // Nothing listens there yet: the attach fails and the starter ends with 255.
    QProcess early;
    startRunner(early, port, {"--startapp", "--attach", "addressbook"});
    const ProcessRun failed = finishProcess(early, kLineLimitMs);
    // A failed attach ends the starter with 255.
    EXPECT_EQ(failed.exitCode, 255) << failed.err.toStdString();

    QProcess aut;
    aut.setProcessEnvironment(environment());
    // The start tool runs the address book so that it listens on autPort for the server to attach.
    aut.start(QStringLiteral(PRAVIKSTARTAUT_PATH), {"--port", QString::number(autPort), QStringLiteral(ADDRESSBOOK_PATH)});
    ASSERT_TRUE(aut.waitForStarted());
    // Waits up to 60 s until the port accepts connections; an application that ended early stops
    // the wait, and the check after it then fails.
    const bool ready = waitUntil([&] { return listening(autPort) || aut.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(ready && aut.state() == QProcess::Running) << aut.readAllStandardError().toStdString();

    QProcess starter;
    startRunner(starter, port, {"--startapp", "--attach", "addressbook"});
    QString out;
    awaitOutput(starter, QStringLiteral("application registered server:"), &out);
    EXPECT_TRUE(out.contains(QLatin1String("aut: addressbook "))) << out.toStdString();
    // exit ends the starter; the address book it attached to is not its child and stays, so it is
    // ended separately.
    starter.write("exit\n");
    const ProcessRun run = finishProcess(starter, kLineLimitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    aut.terminate();
    // terminate asks for an orderly end; if the process is still running after 30 s, kill forces
    // it.
    if (!aut.waitForFinished(30000)) {
        aut.kill();
        aut.waitForFinished();
    }
}

} // namespace
} // namespace Pravik::Testing
