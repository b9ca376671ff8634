// The steps of a test case against the real address book: which script calls become steps
// (with their targets and outcomes) and which do not, and the trace pictures that --trace
// takes after each input action, kept or deleted by the test case's verdict.

#include "hookrun.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>

namespace Pravik::Testing {
namespace {

// Collects the run report's "steps" array in order; a report without that key gives an empty list,
// and an entry that is not an object becomes an empty object.
QList<QJsonObject> stepsOf(const QJsonObject &run)
{
    QList<QJsonObject> steps;
    for (const QJsonValue &step : run.value(QStringLiteral("steps")).toArray())
        steps << step.toObject();
    return steps;
}

// One expected step: the action and outcome must match exactly, while the target only has to
// contain the given text, so an object's full description can carry more than the part named here.
struct ExpectedStep
{
    const char *action;
    const char *target; // a part of the target; empty: no target
    const char *outcome;
};

// Only calls that act on the application or wait for it become steps. The property read, the
// clearSelection call, test.compare, test.verify, object.exists, source and test.log leave none. A
// wait that times out inside try still becomes a failed step, while the caught exception keeps the
// verdict a pass.
TEST_F(HookRun, CallsThatActOnOrWaitForTheApplicationAreStepsReadsAndChecksAreNot)
{
    // missingButton names an objectName the address book does not have, so its wait below times
    // out. contactTable lets the first wait be reported under its symbolic name.
    names(QStringLiteral("var contactTable = {type: \"QTableWidget\", objectName: \"contactTable\"};\n"
                         "var missingButton = {type: \"QPushButton\", objectName: \"noSuchButton\"};\n"));
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"addressbook \" + \"%1\");\n"
        "    source(\"../shared/scripts/names.js\");\n"
        "    var table = waitForObject(contactTable);\n"
        "    var rows = table.rowCount;\n"
        "    table.clearSelection();\n"
        "    test.compare(rows, 1, \"one contact\");\n"
        "    test.verify(object.exists(\":contactTable\"), \"table exists\");\n"
        "    findObject({type: \"QMenuBar\", objectName: \"menuBar\"});\n"
        "    var menuBar = waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"});\n"
        "    activateItem(menuBar, \"Edit\");\n"
        "    activateItem(waitForObject({type: \"QMenu\", objectName: \"editMenu\"}), \"Add...\");\n"
        "    snooze(0.01);\n"
        "    try { waitForObject(missingButton, 200); } catch (e) { test.log(\"not there\"); }\n"
        "    var dialog = waitForObject({type: \"AddressBook::ContactDialog\", objectName: \"contactDialog\", visible: true});\n"
        "    closeWindow(dialog);\n"
        "}\n")
                 .arg(addressBook({"Ann Smith"})));
    // Exit code 0 despite --exitCodeOnFail 3 shows the caught timeout did not fail the test case.
    // With --trace off, no step may carry a picture.
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3", "--trace", "off"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Exactly one run report is expected, because there is one test case and no retry.
    const QList<QJsonObject> all = runs();
    ASSERT_EQ(all.size(), 1);
    const QList<QJsonObject> steps = stepsOf(all.front());

    // The order is the order of the calls in the script. Index 8, the failed wait, and index 10,
    // the last closeWindow, are checked again after the loop.
    const std::vector<ExpectedStep> expected = {
        {"startApplication", "addressbook", "passed"},
        {"waitForObject", ":contactTable", "passed"}, // a names.js variable shows its symbolic name
        {"findObject", "menuBar", "passed"},
        {"waitForObject", "menuBar", "passed"},
        {"activateItem", "menuBar", "passed"}, // the object is named as it was found
        {"waitForObject", "editMenu", "passed"},
        {"activateItem", "editMenu", "passed"},
        {"snooze", "", "passed"},
        {"waitForObject", ":missingButton", "failed"},
        {"waitForObject", "contactDialog", "passed"},
        {"closeWindow", "contactDialog", "passed"},
    };
    // This is "action target" for each step actually reported, printed when the count differs so
    // the extra or missing step can be seen.
    QStringList seen;
    for (const QJsonObject &step : steps)
        seen << step.value(QStringLiteral("action")).toString() + QLatin1Char(' ') + step.value(QStringLiteral("target")).toString();
    ASSERT_EQ(steps.size(), static_cast<int>(expected.size())) << joined(seen);
    // Starting at -1 lets a first step at offset 0 pass. Each later step's offset may equal the
    // previous one but never be smaller.
    qint64 lastOffset = -1;
    for (size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject &step = steps.at(static_cast<int>(i));
        const QString target = step.value(QStringLiteral("target")).toString();
        EXPECT_EQ(step.value(QStringLiteral("action")).toString(), QLatin1String(expected[i].action)) << i;
        // An empty expected target, tested through its first character, means the step must have
        // no target at all, as for snooze.
        if (*expected[i].target)
            EXPECT_TRUE(target.contains(QLatin1String(expected[i].target))) << i << ": " << target.toStdString();
        else
            EXPECT_TRUE(target.isEmpty()) << i << ": " << target.toStdString();
        EXPECT_EQ(step.value(QStringLiteral("outcome")).toString(), QLatin1String(expected[i].outcome)) << i;
        // A step carries an error text exactly when its outcome is failed. A passed step with an
        // error, or a failed one without, both fail here.
        EXPECT_EQ(step.value(QStringLiteral("outcome")).toString() == QLatin1String("failed"),
                  !step.value(QStringLiteral("error")).toString().isEmpty())
            << i;
        // Every step's location is the test case's own script, including the waits on names.js
        // variables, which are sourced from the shared folder.
        EXPECT_TRUE(step.value(QStringLiteral("location")).toObject().value(QStringLiteral("file")).toString().endsWith(
            QLatin1String("tst_case/test.js")))
            << i;
        // The offset is read as a double and truncated to whole milliseconds before it is compared
        // with the previous one.
        const qint64 offset = static_cast<qint64>(step.value(QStringLiteral("offsetMs")).toDouble());
        EXPECT_GE(offset, lastOffset) << i;
        lastOffset = offset;
        EXPECT_FALSE(step.contains(QStringLiteral("picture"))) << i;
    }
    EXPECT_EQ(steps.at(0).value(QStringLiteral("location")).toObject().value(QStringLiteral("line")).toInt(), 2);
    EXPECT_EQ(steps.at(10).value(QStringLiteral("location")).toObject().value(QStringLiteral("line")).toInt(), 16);
    // The failed wait waited its 200 ms.
    EXPECT_GE(steps.at(8).value(QStringLiteral("durationMs")).toInt(), 200);
}

struct TraceCase
{
    const char *name;
    QStringList options;
    bool fails;
    bool picturesKept;
};

// This fixture pairs HookRun's suite setup with a TraceCase parameter, so each instantiated case
// runs the same script under different options.
class HookTrace : public HookRun, public ::testing::WithParamInterface<TraceCase>
{
};

// Three input actions: three pictures, kept or deleted as --trace says.
TEST_P(HookTrace, PicturesAfterInputActionsAreKeptAsTheModeSays)
{
    const TraceCase &c = GetParam();
    // The two activateItem calls and the type call are the three input actions. startApplication
    // and the waits get no picture. %1 becomes test.fail only when the case fails.
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"addressbook\");\n"
                            "    activateItem(waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"}), \"Edit\");\n"
                            "    activateItem(waitForObject({type: \"QMenu\", objectName: \"editMenu\"}), \"Add...\");\n"
                            "    var dialog = {type: \"AddressBook::ContactDialog\", objectName: \"contactDialog\", visible: true};\n"
                            "    type(waitForObject({type: \"QLineEdit\", objectName: \"firstNameEdit\", window: dialog}), \"Zed\");\n"
                            "    %1\n"
                            "}\n")
                 .arg(c.fails ? QStringLiteral("test.fail(\"on purpose\");") : QString()));
    // The result folder "out" is where the trace pictures are written and where they are counted
    // afterwards.
    const ProcessRun run = runSuite(QStringList{"--exitCodeOnFail", "3", "--resultdir", path(QStringLiteral("out"))}
                                    + c.options);
    // A failing case must exit with the --exitCodeOnFail code 3, and a passing one with 0.
    EXPECT_EQ(run.exitCode, c.fails ? 3 : 0) << run.err.toStdString();
    const QList<QJsonObject> all = runs();
    ASSERT_EQ(all.size(), 1);
    QStringList pictures;
    for (const QJsonObject &step : stepsOf(all.front())) {
        const QString action = step.value(QStringLiteral("action")).toString();
        // A step has a picture exactly when it is an input action and the mode keeps pictures.
        // When pictures are deleted, the reference goes away together with the file.
        const bool input = action == QLatin1String("activateItem") || action == QLatin1String("type");
        EXPECT_EQ(step.contains(QStringLiteral("picture")), input && c.picturesKept) << action.toStdString();
        if (step.contains(QStringLiteral("picture")))
            pictures << step.value(QStringLiteral("picture")).toString();
    }
    // Sorting by name makes the list comparable to the numbered names in the order the actions
    // happened.
    const QStringList files = QDir(path(QStringLiteral("out"))).entryList({QStringLiteral("trace_*.png")}, QDir::Files, QDir::Name);
    // When pictures are not kept there must be no file either: they were deleted after a pass, or
    // never taken with --trace off.
    if (!c.picturesKept) {
        EXPECT_TRUE(files.isEmpty()) << joined(files);
        return;
    }
    // This is one picture per input action, numbered from 1 after the application's name.
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(files, QStringList({"trace_addressbook_1.png", "trace_addressbook_2.png", "trace_addressbook_3.png"}));
    // Relative to the report's folder.
    for (const QString &picture : pictures) {
        EXPECT_TRUE(QFileInfo(picture).isRelative()) << picture.toStdString();
        // A relative reference must name a file that exists once it is resolved through path().
        EXPECT_TRUE(QFileInfo::exists(path(picture))) << picture.toStdString();
    }
}

// With no --trace option, a passing case loses its pictures, so the default behaves like
// on-failure. The name lambda turns each case's name into the test's suffix, and gtest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    E2E, HookTrace,
    ::testing::Values(TraceCase{"OnKeepsThePicturesOfAPass", {"--trace", "on"}, false, true},
                      TraceCase{"OnFailureByDefaultDeletesThePicturesOfAPass", {}, false, false},
                      TraceCase{"OnFailureKeepsThePicturesOfAFailure", {"--trace", "on-failure"}, true, true},
                      TraceCase{"OffTakesNone", {"--trace", "off"}, true, false}),
    [](const ::testing::TestParamInfo<TraceCase> &param) { return std::string(param.param.name); });


// Each input action's picture lands with its step, also for actions refused by the hook or by
// the runner; closing the last window leaves its picture taken or missing, and nothing waits
// for it.
TEST_F(HookRun, TracePicturesLandWithTheirStepsWhenActionsFailOrTheWindowCloses)
{
    // The second activateItem is refused by the application, because the menu does not exist.
    // clickButton with too many arguments is refused by the runner. Both are caught, so the
    // verdict passes. The last closeWindow closes the main window and may end the application
    // before its picture can be taken.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"addressbook\");\n"
        "    var menuBar = waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"});\n"
        "    activateItem(menuBar, \"Edit\");\n"
        "    try { activateItem(menuBar, \"No such menu\"); } catch (e) { test.log(\"refused by the application\"); }\n"
        "    try { clickButton(menuBar, 1, 2, 3, 4, 5, 6); } catch (e) { test.log(\"refused by the runner\"); }\n"
        "    activateItem(waitForObject({type: \"QMenu\", objectName: \"editMenu\"}), \"Add...\");\n"
        "    closeWindow(waitForObject({type: \"AddressBook::ContactDialog\", objectName: \"contactDialog\", visible: true}));\n"
        "    closeWindow(waitForObject({type: \"AddressBook::MainWindow\", objectName: \"mainWindow\"}));\n"
        "}\n"));
    // With --trace on, every input action, closeWindow included, is expected to have a picture in
    // "out".
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3", "--trace", "on", "--resultdir", path(QStringLiteral("out"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> all = runs();
    ASSERT_EQ(all.size(), 1);
    QStringList actions;
    QList<QImage> pictures;
    QString lastPicture;
    // Only activateItem, clickButton and closeWindow are traced here; the waits and
    // startApplication are skipped.
    for (const QJsonObject &step : stepsOf(all.front())) {
        const QString action = step.value(QStringLiteral("action")).toString();
        if (action != QLatin1String("activateItem") && action != QLatin1String("clickButton")
            && action != QLatin1String("closeWindow"))
            continue;
        actions << action + QLatin1Char(' ') + step.value(QStringLiteral("outcome")).toString();
        // After the loop this holds the last closeWindow's picture, which may be empty.
        lastPicture = step.value(QStringLiteral("picture")).toString();
        // The first five traced actions must each have a picture. Their images are converted to
        // one format so that equality compares pixels. The sixth is left to the checks on
        // warnings.
        if (actions.size() < 6) {
            EXPECT_FALSE(lastPicture.isEmpty()) << actions.last().toStdString();
            pictures << QImage(path(lastPicture)).convertToFormat(QImage::Format_RGB32);
        }
    }
    // Both refusals appear as failed steps in their place, between the two passed menu actions.
    EXPECT_EQ(actions, QStringList({"activateItem passed", "activateItem failed", "clickButton failed",
                                    "activateItem passed", "closeWindow passed", "closeWindow passed"}));
    // Five pictures: after Edit, after each refusal, after Add..., and after the dialog's close.
    ASSERT_EQ(pictures.size(), 5);
    EXPECT_FALSE(pictures[0].isNull());
    // Nothing changed while the two refused actions were refused (the runner asked for the
    // second picture itself); the dialog shows only in the fourth.
    EXPECT_EQ(pictures[1], pictures[0]);
    EXPECT_EQ(pictures[2], pictures[1]);
    EXPECT_NE(pictures[3], pictures[2]);
    // Closing the dialog changes the screen again, so the fifth picture differs from the fourth,
    // which shows the dialog.
    EXPECT_NE(pictures[4], pictures[3]);
    // The last window's close: its picture, a warning that it never came, or, when the
    // application had ended before the step did, nothing to show.
    const QStringList lines = results();
    const QStringList warnings = linesWith(lines, {"warning|Could not take the trace picture after closeWindow"});
    // The last picture and the warning that it could not be taken never appear together.
    EXPECT_FALSE(!lastPicture.isEmpty() && !warnings.isEmpty()) << joined(lines);
    // The missing picture is warned about at most once.
    EXPECT_LE(warnings.size(), 1) << joined(lines);
    // Five files, plus a sixth when the last closeWindow's picture was taken. Only the count
    // matters, so no sorting is needed.
    const QStringList files = QDir(path(QStringLiteral("out"))).entryList({QStringLiteral("trace_*.png")}, QDir::Files);
    EXPECT_EQ(files.size(), lastPicture.isEmpty() ? 5 : 6) << joined(files);
}

} // namespace
} // namespace Pravik::Testing
