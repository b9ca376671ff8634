/*
 * Checks the JSON report from both ends: the generator's document must carry the run's counts,
 * entries, call stacks and steps, JsonReportReader must rebuild the same record from it, and
 * incremental rewrites through a SettledTestCases cache must match a fresh rendering. Every test
 * starts from the shared report fixtures, whose second test case is the failing checkout run. A
 * parameterised suite feeds malformed documents to the reader and checks that each is rejected
 * with a message naming the problem.
 */
#include "testlib/jsonreportgenerator.h"

#include "testlib/jsonreportreader.h"

#include "reportfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <utility>

namespace Pravik {
namespace {

TEST(JsonReportTest, DocumentHoldsCountsAndEntries)
{
    // render() returns raw bytes; parsing them with a QJsonParseError turns a malformed document
    // into a readable assertion message instead of a silently empty object.
    const TestRunRecord run = Testing::reportFixture(QStringLiteral("/results/shot.png"));
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(JsonReportGenerator(ReportTarget(), TestType::TestSuite).render(run), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();
    const QJsonObject root = document.object();
    // This is the version the reader accepts; a document claiming version 2.0 is rejected, as the
    // FutureVersion case below shows.
    EXPECT_EQ(root.value(QStringLiteral("version")).toString(), QStringLiteral("1.2"));
    EXPECT_EQ(root.value(QStringLiteral("scope")).toString(), QStringLiteral("testsuite"));
    // testCaseCount and the counts object are separate totals, and with this fixture they differ:
    // five test cases against four fails.
    EXPECT_EQ(root.value(QStringLiteral("testCaseCount")).toInt(), 5);
    EXPECT_EQ(root.value(QStringLiteral("counts")).toObject().value(QStringLiteral("fails")).toInt(), 4);

    // Index 1 is the checkout test case, and its results array keeps the record's entry order, so
    // index 1 there is its failed check.
    const QJsonObject checkout = root.value(QStringLiteral("testCases")).toArray().at(1).toObject();
    EXPECT_EQ(checkout.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    // The duration is written in seconds as a double; the JUnit report shows 1.500 for the same
    // test case.
    EXPECT_DOUBLE_EQ(checkout.value(QStringLiteral("duration")).toDouble(), 1.5);
    const QJsonObject failure = checkout.value(QStringLiteral("results")).toArray().at(1).toObject();
    EXPECT_EQ(failure.value(QStringLiteral("type")).toString(), QStringLiteral("fail"));
    EXPECT_EQ(failure.value(QStringLiteral("code")).toInt(), 2);
    // The message must come back unchanged whatever characters it holds, so JSON escaping has to
    // lose nothing.
    EXPECT_EQ(failure.value(QStringLiteral("message")).toString(), Testing::hostileText());
    // Times are written in UTC with milliseconds and a trailing Z.
    EXPECT_EQ(failure.value(QStringLiteral("time")).toString(), QStringLiteral("2026-01-10T10:00:02.000Z"));
    const QJsonArray stack = failure.value(QStringLiteral("callStack")).toArray();
    // ASSERT stops the test on a wrong frame count, so at(1) below never reads past the end of the
    // array.
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack.at(1).toObject().value(QStringLiteral("file")).toString(), QStringLiteral("shared/lib.js"));
    EXPECT_EQ(stack.at(1).toObject().value(QStringLiteral("line")).toInt(), 40);
}

// A suite run merges the json reports of its child runners: reading one back must give
// the same test cases.
TEST(JsonReportTest, ReaderGivesBackWhatWasWritten)
{
    TestRunRecord run = Testing::reportFixture(QStringLiteral("/results/shot.png"));
    // A changed duration proves durationMs is written and read back, rather than matching only
    // because both sides hold the same untouched value.
    run.testCases[1].entries[1].durationMs = 350;
    // toJson is the static path and needs no ReportTarget; TestCase scope is the form a child
    // runner's report takes.
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(JsonReportGenerator::toJson(run, TestType::TestCase));
    // On failure errorText says why, and value() must not be reached.
    ASSERT_TRUE(read.succeeded()) << read.errorText().toStdString();
    const TestRunRecord &back = read.value();
    EXPECT_EQ(back.suiteName, run.suiteName);
    EXPECT_EQ(back.startTime, run.startTime);
    // Sizes are asserted rather than expected, so the indexed loops never step past either vector.
    ASSERT_EQ(back.testCases.size(), run.testCases.size());
    for (size_t i = 0; i < run.testCases.size(); ++i) {
        const TestCaseRecord &a = run.testCases[i];
        const TestCaseRecord &b = back.testCases[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.directory, a.directory);
        EXPECT_EQ(b.description, a.description);
        EXPECT_EQ(b.startTime, a.startTime);
        EXPECT_EQ(b.endTime, a.endTime);
        EXPECT_EQ(b.retryAttempt, a.retryAttempt);
        EXPECT_EQ(b.complete, a.complete);
        ASSERT_EQ(b.entries.size(), a.entries.size());
        for (size_t j = 0; j < a.entries.size(); ++j) {
            EXPECT_EQ(b.entries[j].type, a.entries[j].type);
            EXPECT_EQ(b.entries[j].time, a.entries[j].time);
            EXPECT_EQ(b.entries[j].message, a.entries[j].message);
            EXPECT_EQ(b.entries[j].detail, a.entries[j].detail);
            EXPECT_EQ(b.entries[j].callStack, a.entries[j].callStack);
            EXPECT_EQ(b.entries[j].file, a.entries[j].file);
            EXPECT_EQ(b.entries[j].durationMs, a.entries[j].durationMs);
        }
    }
}

// Steps travel with their test case through the suite's handover and merged reports; their
// pictures are written relative to the report's folder so that a result folder can be moved.
TEST(JsonReportTest, StepsSurviveTheRoundTripWithPicturesRelativeToTheReport)
{
    const TestRunRecord run = Testing::reportFixtureWithSteps(QStringLiteral("/results/shot.png"),
                                                              QStringLiteral("/results/trace/tst_checkout_1.png"));
    // Giving /results as the report folder makes picture paths under it relative:
    // /results/trace/tst_checkout_1.png is written as trace/tst_checkout_1.png.
    const QByteArray json = JsonReportGenerator::toJson(run, TestType::TestCase, QStringLiteral("/results"));
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonArray testCases = root.value(QStringLiteral("testCases")).toArray();
    // A test case without steps gets no steps key at all, not an empty array.
    EXPECT_FALSE(testCases.at(0).toObject().contains(QStringLiteral("steps")));
    const QJsonArray steps = testCases.at(1).toObject().value(QStringLiteral("steps")).toArray();
    ASSERT_EQ(steps.size(), 4);
    const QJsonObject click = steps.at(2).toObject();
    EXPECT_EQ(click.value(QStringLiteral("picture")).toString(), QStringLiteral("trace/tst_checkout_1.png"));
    EXPECT_EQ(click.value(QStringLiteral("offsetMs")).toInt(), 250);
    EXPECT_EQ(click.value(QStringLiteral("outcome")).toString(), QStringLiteral("passed"));
    EXPECT_EQ(steps.at(3).toObject().value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));

    // Read from where the report moved to, the picture is found beside it.
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(json, QStringLiteral("/archive/run7"));
    ASSERT_TRUE(read.succeeded()) << read.errorText().toStdString();
    const std::vector<TestStep> &written = run.testCases[1].steps;
    const std::vector<TestStep> &back = read.value().testCases[1].steps;
    ASSERT_EQ(back.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(back[i].action, written[i].action);
        EXPECT_EQ(back[i].target, written[i].target);
        EXPECT_EQ(back[i].time, written[i].time);
        EXPECT_EQ(back[i].offsetMs, written[i].offsetMs);
        EXPECT_EQ(back[i].videoOffsetMs, written[i].videoOffsetMs);
        EXPECT_EQ(back[i].durationMs, written[i].durationMs);
        EXPECT_EQ(back[i].outcome, written[i].outcome);
        EXPECT_EQ(back[i].error, written[i].error);
        EXPECT_EQ(back[i].location, written[i].location);
    }
    // The reader joins the relative path to the folder it is given: /archive/run7 plus
    // trace/tst_checkout_1.png.
    EXPECT_EQ(back[2].picture, QStringLiteral("/archive/run7/trace/tst_checkout_1.png"));
    // A step without a picture stays empty instead of becoming the bare folder path.
    EXPECT_TRUE(back[3].picture.isEmpty());
    EXPECT_TRUE(read.value().testCases[0].steps.empty());
}

// A suite's report is rewritten after each test case, the settled ones rendered once: every
// rewrite must still give the document a rendering from scratch gives, also when a retry
// turns an earlier run into one that is no longer its test case's last.
TEST(JsonReportTest, RewritesGiveTheSameDocumentAsAFreshRendering)
{
    const TestRunRecord full = Testing::reportFixtureWithSteps(QStringLiteral("/results/shot.png"),
                                                               QStringLiteral("/results/trace/tst_checkout_1.png"));
    // A second run of the checkout test case: attempt 1, starting where the first ended, with one
    // entry. Once it is appended, the earlier checkout run is no longer the last of its test case.
    TestCaseRecord retry = full.testCases[1];
    retry.retryAttempt = 1;
    retry.startTime = retry.endTime;
    retry.entries.resize(1);
    TestCaseRecord odd = full.testCases[0];
    // Names, details and the suite name hold text and line breaks shaped like the document's own
    // testCases line, so the comparison catches a rewrite that is thrown by content resembling the
    // document's structure.
    odd.name = QStringLiteral("tst_odd \"testCases\": [\n    ]");
    odd.entries[0].detail = QStringLiteral("two\nlines and \"testCases\": [\n    ]");

    const QString base = QStringLiteral("/results");
    // A file target resolved from /results/report.json; the loop pairs it with /results, the
    // folder toJson must be given to produce the same picture paths.
    const FunctionCallResult<ReportTarget> file = ReportTarget::resolve(base + QStringLiteral("/report.json"), QString());
    ASSERT_TRUE(file.succeeded()) << file.errorText().toStdString();
    // Each target gets its own generator and cache: the default target with no folder, and the
    // file target with its parent folder.
    for (const auto &[target, directory] : {std::pair{ReportTarget(), QString()}, std::pair{file.value(), base}}) {
        const JsonReportGenerator generator(target, TestType::TestSuite);
        // settled carries across every renderDocument call for one target, so each call after the
        // first can reuse test cases rendered before.
        SettledTestCases settled;
        TestRunRecord run = full;
        run.suiteName = QStringLiteral("suite \"testCases\": [\n    ]");
        run.testCases.clear();
        // An empty run is rendered first, so the cache is also exercised starting from nothing.
        EXPECT_EQ(generator.renderDocument(run, &settled), JsonReportGenerator::toJson(run, TestType::TestSuite, directory));
        for (const TestCaseRecord &next : full.testCases) {
            run.testCases.push_back(next);
            EXPECT_EQ(generator.renderDocument(run, &settled), JsonReportGenerator::toJson(run, TestType::TestSuite, directory))
                << run.testCases.size() << " test cases";
        }
        // Appending the retry changes which checkout run is the last, and a cached rendering of
        // the earlier run must not hide that change.
        for (const TestCaseRecord &next : {retry, odd}) {
            run.testCases.push_back(next);
            EXPECT_EQ(generator.renderDocument(run, &settled), JsonReportGenerator::toJson(run, TestType::TestSuite, directory));
        }
        // A run that starts again from fewer test cases.
        run.testCases.resize(2);
        // Shrinking below what settled holds must still match, so cached test cases beyond the new
        // end must not be reused.
        EXPECT_EQ(generator.renderDocument(run, &settled), JsonReportGenerator::toJson(run, TestType::TestSuite, directory));
    }
}

// One malformed report: name becomes the gtest case name, json is fed to the reader as is, and
// error is a substring the reader's error text must contain.
struct BadReport
{
    const char *name;
    const char *json;
    const char *error;
};

class JsonReportReaderErrorTest : public ::testing::TestWithParam<BadReport>
{
};

TEST_P(JsonReportReaderErrorTest, RejectsWithReason)
{
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(QByteArray(GetParam().json));
    ASSERT_TRUE(read.failed());
    // Only a substring is compared, so the reader's messages may carry more context around the
    // expected part.
    EXPECT_TRUE(read.errorText().contains(QLatin1String(GetParam().error))) << read.errorText().toStdString();
}

// Positions in messages count from 1, so test case 1, result 1 and step 1 each mean the first
// element of its array. The values 1e300 and 1e52 are valid JSON doubles far outside integer
// range, and 1.5 is fractional; the reader must reject all three as not integers rather than
// convert them. DuplicateKey shows that a repeated key is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReportReaderErrorTest,
    ::testing::Values(
        BadReport{"NotJson", "{\"format\":", "not valid JSON"},
        BadReport{"DuplicateKey",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[],\"testCases\":[]}",
                  "Duplicate key: 'testCases'"},
        BadReport{"NotAnObject", "[1,2]", "not a JSON object"},
        BadReport{"OtherFormat", "{\"format\":\"x\",\"version\":\"1.2\",\"testCases\":[]}", "not a Pravik json report"},
        BadReport{"FutureVersion", "{\"format\":\"pravik-report\",\"version\":\"2.0\",\"testCases\":[]}", "version \"2.0\""},
        BadReport{"NoTestCases", "{\"format\":\"pravik-report\",\"version\":\"1.2\"}", "\"testCases\" is missing"},
        BadReport{"UnknownType",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"results\":[{\"code\":99,\"type\":\"x\"}]}]}",
                  "test case 1, result 1: unknown result type"},
        BadReport{"BadTime",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"start\":\"yesterday\"}]}",
                  "test case 1: \"start\" is not a time"},
        BadReport{"FractionalLine",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"results\":[{\"code\":0,"
                  "\"callStack\":[{\"file\":\"a\",\"line\":1.5}]}]}]}",
                  "\"line\" is not an integer"},
        BadReport{"StepsNotAList",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"steps\":{}}]}",
                  "test case 1: \"steps\" is not a list"},
        BadReport{"UnknownStepOutcome",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"steps\":[{\"outcome\":\"maybe\"}]}]}",
                  "test case 1, step 1: unknown step outcome \"maybe\""},
        BadReport{"HugeStepOffset",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"steps\":[{\"offsetMs\":1e300}]}]}",
                  "test case 1, step 1: \"offsetMs\" is not an integer"},
        BadReport{"HugeAttempt",
                  "{\"format\":\"pravik-report\",\"version\":\"1.2\",\"testCases\":[{\"attempt\":1e52}]}",
                  "test case 1: \"attempt\" is not an integer"}),
    [](const ::testing::TestParamInfo<BadReport> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik
