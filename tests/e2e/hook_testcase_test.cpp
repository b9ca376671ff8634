// Test cases against the real address book with the real hook: verdicts and exit codes,
// objects and items that are not there, item waits and input actions that change the
// application's state, and --retry.

#include "hookrun.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace Pravik::Testing {
namespace {

// One verdict scenario. The runner's exit code, the run's status and its single result line are
// all expected from the check and the options.
struct VerdictCase
{
    const char *name;
    const char *check; // the verification main() makes after the table is there
    QStringList options;
    int exitCode;
    const char *status;
    const char *result;
};

// This fixture pairs HookRun with a VerdictCase, so one test body covers every verdict and option
// combination.
class HookVerdict : public HookRun, public ::testing::WithParamInterface<VerdictCase>
{
};

// The address book is started without a contact file, so the table has zero rows. Comparing with 0
// passes and comparing with 2 fails.
TEST_P(HookVerdict, VerdictAndExitCodeFollowTheAutsState)
{
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"addressbook\");\n"
                            "    var rows = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"}).rowCount;\n"
                            "    %1\n"
                            "}\n")
                 .arg(QLatin1String(GetParam().check)));
    // Only the case's options are passed, so without --exitCodeOnFail a failed verdict still exits
    // 0.
    const ProcessRun run = runSuite(GetParam().options);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err.toStdString();
    const QList<QJsonObject> all = runs();
    ASSERT_EQ(all.size(), 1) << run.err.toStdString();
    EXPECT_EQ(all.at(0).value(QStringLiteral("status")).toString(), QLatin1String(GetParam().status));
    // Exactly one result line is expected, the check's own; starting the application and waiting
    // for the table add none.
    EXPECT_EQ(resultLines(all.at(0)), QStringList{QString::fromLatin1(GetParam().result)});
}

// The failing check exits 3 only with --exitCodeOnFail 3. Otherwise the failure shows only in the
// status and the result line.
INSTANTIATE_TEST_SUITE_P(
    E2E, HookVerdict,
    ::testing::Values(
        VerdictCase{"Passes", "test.compare(rows, 0, \"empty\");", {}, 0, "passed",
                    "pass|Comparison: empty|0 and 0 are equal"},
        VerdictCase{"PassesWithExitCodeOnFail", "test.compare(rows, 0, \"empty\");", {"--exitCodeOnFail", "3"}, 0,
                    "passed", "pass|Comparison: empty|0 and 0 are equal"},
        VerdictCase{"Fails", "test.compare(rows, 2, \"two rows\");", {}, 0, "failed",
                    "fail|Comparison: two rows|Actual: 0, expected: 2. 0 and 2 are not equal"},
        VerdictCase{"FailsWithExitCodeOnFail", "test.compare(rows, 2, \"two rows\");", {"--exitCodeOnFail", "3"}, 3,
                    "failed", "fail|Comparison: two rows|Actual: 0, expected: 2. 0 and 2 are not equal"}),
    [](const ::testing::TestParamInfo<VerdictCase> &param) { return std::string(param.param.name); });

// One wait that must time out. Every fragment has to appear in the single error line.
struct MissingCase
{
    const char *name;
    const char *wait;          // a wait for something the address book does not have
    QStringList errorFragments; // what the error entry must say
};

// This fixture pairs HookRun with a MissingCase so each way of naming the missing thing runs the
// same script.
class HookMissing : public HookRun, public ::testing::WithParamInterface<MissingCase>
{
};

// saveButton is defined with the objectName helpButton, which the address book lacks. The error
// must name saveButton, as the script spelled it, whichever of the three spellings was used.
TEST_P(HookMissing, AWaitThatTimesOutSaysWhatWasMissing)
{
    names(QStringLiteral("var contactTable = {type: \"QTableWidget\", objectName: \"contactTable\"};\n"
                         "var saveButton = {type: \"QPushButton\", objectName: \"helpButton\"};\n"));
    // The timeout must end main(). If test.log ran, it would add a second result line, and the
    // size check below would fail.
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"addressbook \" + \"%1\");\n"
                            "    source(\"../shared/scripts/names.js\");\n"
                            "    %2;\n"
                            "    test.log(\"not reached\");\n"
                            "}\n")
                 .arg(addressBook({"Ann Smith"}), QLatin1String(GetParam().wait)));
    // An error counts as a failure, so the exit code is the --exitCodeOnFail value 3.
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QStringList lines = results();
    ASSERT_EQ(lines.size(), 1) << joined(lines);
    EXPECT_TRUE(lines.at(0).startsWith(QLatin1String("error|"))) << joined(lines);
    for (const QString &fragment : GetParam().errorFragments)
        EXPECT_TRUE(lines.at(0).contains(fragment)) << fragment.toStdString() << " in " << joined(lines);
}

// The book holds one contact, Ann Smith. That is why "Bob" is not found, and why row 4 is out of
// range with an error that reports "1 rows".
INSTANTIATE_TEST_SUITE_P(
    E2E, HookMissing,
    ::testing::Values(
        MissingCase{"SymbolicName", "waitForObject(\":saveButton\", 300)", {"saveButton"}},
        MissingCase{"NamesVariable", "waitForObject(saveButton, 300)", {"saveButton"}},
        MissingCase{"NamesProperty", "waitForObject(\"names.saveButton\", 300)", {"saveButton"}},
        MissingCase{"ItemByText", "waitForObjectItem(\":contactTable\", \"Bob\", 300)", {"Bob", "contactTable"}},
        MissingCase{"ItemByRowAndColumn", "waitForObjectItem(\":contactTable\", 4, 0, 300)", {"row 4, column 0", "1 rows"}}),
    [](const ::testing::TestParamInfo<MissingCase> &param) { return std::string(param.param.name); });

// Ann Smith is row 0 and Bob Jones row 1, with the first name in column 0 and the last name in
// column 1. Each of the three compares adds one pass line.
TEST_P(HookRunPerQt, ItemWaitsFindTableCellsByTextAndByRowAndColumn)
{
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"addressbook \" + \"%1\");\n"
                            "    var table = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
                            "    test.compare(waitForObjectItem(table, \"Bob\").row, 1, \"Bob's row\");\n"
                            "    test.compare(waitForObjectItem(table, 1, 1).text, \"Jones\", \"row 1, column 1\");\n"
                            "    test.compare(waitForObjectItem(table, 0, 0).text, \"Ann\", \"row 0, column 0\");\n"
                            "}\n")
                 .arg(addressBook({"Ann Smith", "Bob Jones"})));
    const ProcessRun run = runSuite({"--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = results();
    // Three pass lines are expected, one per compare. A lookup that failed would have produced an
    // error line instead of a pass.
    EXPECT_EQ(linesWith(lines, {"pass|"}).size(), 3) << joined(lines);
}

// The Ctrl+A key is typed as a key, not as text, so it selects "Zed" and the next typing replaces
// it with "Eve". OK then adds one contact, which the table, the label and the window's
// contactCount must all show.
TEST_P(HookRunPerQt, InputActionsChangeTheApplication)
{
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"addressbook\");\n"
        "    activateItem(waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"}), \"Edit\");\n"
        "    activateItem(waitForObject({type: \"QMenu\", objectName: \"editMenu\"}), \"Add...\");\n"
        "    var dialog = {type: \"AddressBook::ContactDialog\", objectName: \"contactDialog\", visible: true};\n"
        "    var first = waitForObject({type: \"QLineEdit\", objectName: \"firstNameEdit\", window: dialog});\n"
        "    type(first, \"Zed\");\n"
        "    type(first, \"<Ctrl+A>\");\n"
        "    type(first, \"Eve\");\n"
        "    test.compare(first.text, \"Eve\", \"select all, then typing replaces\");\n"
        "    type(waitForObject({type: \"QLineEdit\", objectName: \"lastNameEdit\", window: dialog}), \"Doe\");\n"
        "    clickButton(waitForObject({type: \"QPushButton\", objectName: \"okButton\", window: dialog}));\n"
        "    var table = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
        "    test.compare(table.rowCount, 1, \"one row\");\n"
        "    test.compare(waitForObjectItem(table, 0, 1).text, \"Doe\", \"last name\");\n"
        "    test.compare(waitForObject({type: \"QLabel\", objectName: \"contactCountLabel\"}).text, \"1 contact\", \"label\");\n"
        "    test.compare(waitForObject({type: \"AddressBook::MainWindow\"}).contactCount, 1, \"model\");\n"
        "}\n"));
    // The script makes five compares, and all must pass.
    expectOnlyPasses(5);
}

TEST_F(HookRun, ATestCaseThatPassesOnItsRetryIsFlaky)
{
    // The first attempt finds two contacts, removes one, saves the file and fails; the
    // second starts a fresh address book on the saved file and passes.
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"addressbook \" + \"%1\");\n"
        "    var table = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"});\n"
        "    var rows = table.rowCount;\n"
        "    if (rows == 2) {\n"
        "        clickItem(table, \"Bob\");\n"
        "        activateItem(waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"}), \"Edit\");\n"
        "        activateItem(waitForObject({type: \"QMenu\", objectName: \"editMenu\"}), \"Remove\");\n"
        "        activateItem(waitForObject({type: \"QMenuBar\", objectName: \"menuBar\"}), \"File\");\n"
        "        activateItem(waitForObject({type: \"QMenu\", objectName: \"fileMenu\"}), \"Save\");\n"
        "    }\n"
        "    test.compare(rows, 1, \"one contact\");\n"
        "}\n")
                 .arg(addressBook({"Ann Smith", "Bob Jones"})));
    // --retry 2 allows up to two more attempts. The first fails and the second passes, so the run
    // exits 0 even with --exitCodeOnFail 3.
    const ProcessRun run = runSuite({"--retry", "2", "--exitCodeOnFail", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The failed attempt is announced with its duration, the retry count and its first error. The
    // closing summary line, which may come after other lines, calls the test case FLAKY.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("tst_case FAIL [0-9.]+ s, retry 1 of 2 follows; first error: Comparison: one contact: [^\\n]*\\n"
                                                  "(.*\\n)?\\[1/1\\] tst_case FLAKY "))
                    .match(run.err)
                    .hasMatch())
        << run.err.toStdString();
    // There is one report per attempt, dumped in full when the count is not two.
    const QList<QJsonObject> all = runs();
    QStringList reported;
    for (const QJsonObject &attempt : all)
        reported << QString::fromUtf8(QJsonDocument(attempt).toJson());
    ASSERT_EQ(all.size(), 2) << reported.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(all.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(all.at(1).value(QStringLiteral("status")).toString(), QStringLiteral("passed"));
    // The saved book.json still holds Ann and no longer Bob, showing that the first attempt's
    // Remove and Save took effect in the file.
    QFile book(path(QStringLiteral("book.json")));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QByteArray saved = book.readAll();
    EXPECT_TRUE(saved.contains("Ann") && !saved.contains("Bob")) << saved.toStdString();
}

// Every HookRunPerQt case of this program, in whichever file, runs once per Qt build.
INSTANTIATE_TEST_SUITE_P(QtMajor, HookRunPerQt, ::testing::ValuesIn(kQtBuilds), qtBuildName);

} // namespace
} // namespace Pravik::Testing
