/*
 * Serializes a test run into the versioned "pravik-report" JSON document that JsonReportReader
 * parses back. renderJson builds one object per recorded run of a test case through
 * testCaseObject. testCaseObject nests entryObject and stepObject, and on a test case's last run
 * it adds the outcome and attempts; the root adds run-wide times, outcome tallies and counts. When
 * a SettledTestCases cache is passed, each test case's text comes from the cache or is rendered
 * once by testCaseText, and the joined texts are spliced into the empty "testCases" array of the
 * serialized root. Step picture paths are written relative to the report's folder when one is
 * known.
 */
#include "testlib/jsonreportgenerator.h"

#include "testlib/testcaseoutcome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Pravik {

namespace {

// Writes each ResultCounts tally under its own key, so the JSON mirrors the counters one to one.
QJsonObject countsObject(const ResultCounts &c)
{
    return QJsonObject{
        {QStringLiteral("passes"), c.passes},
        {QStringLiteral("fails"), c.fails},
        {QStringLiteral("expectedFails"), c.expectedFails},
        {QStringLiteral("unexpectedPasses"), c.unexpectedPasses},
        {QStringLiteral("warnings"), c.warnings},
        {QStringLiteral("errors"), c.errors},
        {QStringLiteral("fatals"), c.fatals},
        {QStringLiteral("skipped"), c.skipped},
        {QStringLiteral("logs"), c.logs},
        {QStringLiteral("attachments"), c.attachments},
    };
}

QJsonObject entryObject(const ResultEntry &entry)
{
    // The type goes out both as its identifier and as its numeric code; readEntry prefers a known
    // code and falls back to the identifier.
    QJsonObject object{
        {QStringLiteral("type"), ResultTypes::identifier(entry.type)},
        {QStringLiteral("code"), static_cast<int>(entry.type)},
        {QStringLiteral("time"), formatReportTime(entry.time)},
        {QStringLiteral("message"), entry.message},
        {QStringLiteral("detail"), entry.detail},
    };
    // callStack is always written, as an empty list when there are no frames, each frame as its
    // file and line.
    QJsonArray stack;
    for (const LineInfo &frame : entry.callStack)
        stack.append(QJsonObject{{QStringLiteral("file"), frame.fileName()},
                                 {QStringLiteral("line"), frame.lineNumber()}});
    object.insert(QStringLiteral("callStack"), stack);
    if (!entry.file.isEmpty())
        object.insert(QStringLiteral("file"), entry.file);
    // A negative duration means none was measured, so the member is left out; readEntry turns any
    // negative value back into -1.
    if (entry.durationMs >= 0)
        object.insert(QStringLiteral("durationMs"), entry.durationMs);
    return object;
}

QJsonObject stepObject(const TestStep &step, const QString &baseDirectory)
{
    // offsetMs is written as a double, which readInt64 accepts as a whole number up to 2^53 in
    // magnitude.
    QJsonObject object{
        {QStringLiteral("action"), step.action},
        {QStringLiteral("target"), step.target},
        {QStringLiteral("time"), formatReportTime(step.time)},
        {QStringLiteral("offsetMs"), static_cast<double>(step.offsetMs)},
        {QStringLiteral("durationMs"), step.durationMs},
        {QStringLiteral("outcome"), stepOutcomeIdentifier(step.outcome)},
    };
    // A negative video offset means none and is omitted, as are an empty error and location, so
    // the reader's defaults apply to them.
    if (step.videoOffsetMs >= 0)
        object.insert(QStringLiteral("videoOffsetMs"), static_cast<double>(step.videoOffsetMs));
    if (!step.error.isEmpty())
        object.insert(QStringLiteral("error"), step.error);
    if (!step.location.isEmpty())
        object.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("file"), step.location.fileName()},
                                                              {QStringLiteral("line"), step.location.lineNumber()}});
    if (!step.picture.isEmpty()) {
        // Only an absolute picture path with a known base folder is rewritten: with base /r/out,
        // /r/out/shots/a.png becomes shots/a.png, which readStep resolves back against the
        // reader's base folder.
        const QString picture = baseDirectory.isEmpty() || QFileInfo(step.picture).isRelative()
                                    ? step.picture
                                    : QDir(baseDirectory).relativeFilePath(step.picture);
        object.insert(QStringLiteral("picture"), picture);
    }
    return object;
}

QJsonObject outcomesObject(const OutcomeCounts &c)
{
    return QJsonObject{
        {QStringLiteral("passed"), c.passed},   {QStringLiteral("flaky"), c.flaky},
        {QStringLiteral("failed"), c.failed},   {QStringLiteral("errors"), c.errors},
        {QStringLiteral("skipped"), c.skipped},
    };
}

QJsonArray attemptsArray(const TestCaseOutcome &outcome)
{
    // One object per attempt, in the order of outcome.attempts, with its retry number, status,
    // start and length.
    QJsonArray attempts;
    for (const TestCaseRecord *attempt : outcome.attempts) {
        attempts.append(QJsonObject{
            {QStringLiteral("attempt"), attempt->retryAttempt},
            {QStringLiteral("status"), statusIdentifier(attempt->status())},
            {QStringLiteral("start"), formatReportTime(attempt->startTime)},
            {QStringLiteral("duration"), attempt->durationSeconds()},
        });
    }
    return attempts;
}

// Each run of a test case is one record; its last run also carries the test case's outcome.
QJsonObject testCaseObject(const TestCaseRecord &testCase, const TestCaseOutcome *outcome,
                           const QString &baseDirectory)
{
    QJsonArray entries;
    for (const ResultEntry &entry : testCase.entries)
        entries.append(entryObject(entry));
    // "final" is true only for the run that carries the outcome, so earlier attempts of a retried
    // test case stay distinguishable in the array.
    QJsonObject object{
        {QStringLiteral("name"), testCase.name},
        {QStringLiteral("directory"), testCase.directory},
        {QStringLiteral("summary"), testCase.summary},
        {QStringLiteral("description"), testCase.description},
        {QStringLiteral("start"), formatReportTime(testCase.startTime)},
        {QStringLiteral("end"), formatReportTime(testCase.endTime)},
        {QStringLiteral("duration"), testCase.durationSeconds()},
        {QStringLiteral("attempt"), testCase.retryAttempt},
        {QStringLiteral("complete"), testCase.complete},
        {QStringLiteral("status"), statusIdentifier(testCase.status())},
        {QStringLiteral("counts"), countsObject(testCase.counts())},
        {QStringLiteral("results"), entries},
        {QStringLiteral("final"), outcome != nullptr},
    };
    if (!testCase.steps.empty()) {
        QJsonArray steps;
        for (const TestStep &step : testCase.steps)
            steps.append(stepObject(step, baseDirectory));
        object.insert(QStringLiteral("steps"), steps);
    }
    if (outcome) {
        object.insert(QStringLiteral("outcome"), outcome->identifier());
        // Attempts are listed only when there was a retry or the outcome is flaky; a single clean
        // run needs only "outcome".
        if (outcome->attempts.size() > 1 || outcome->isFlaky())
            object.insert(QStringLiteral("attempts"), attemptsArray(*outcome));
    }
    return object;
}

// The entry of a test case as it stands in the report's "testCases" array: indented two
// levels, as QJsonDocument indents the whole document.
QByteArray testCaseText(const QJsonObject &object)
{
    // Rendering the object as its own document gives its layout in the root, only two levels
    // shallower; the caller indents the first line and replace indents every following one by
    // eight spaces.
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    text.chop(1); // the document's final line feed
    // Line feeds inside strings are escaped, so every one here ends a line of the layout.
    return text.replace('\n', "\n        ");
}

} // namespace

// The generator's name carries the same version, 1.2, that the root's "version" member states.
JsonReportGenerator::JsonReportGenerator(const ReportTarget &target, TestType testType)
    : DocumentReportGenerator(QStringLiteral("json1.2"), target)
    , m_testType(testType)
{
}

QByteArray JsonReportGenerator::renderDocument(const TestRunRecord &run, SettledTestCases *settled) const
{
    // Only a file target has a folder to relate picture paths to; for any other target the base is
    // empty and pictures stay as recorded.
    return renderJson(run, m_testType,
                      target().kind() == ReportTarget::Kind::File ? QFileInfo(target().path()).absolutePath() : QString(),
                      settled);
}

QByteArray JsonReportGenerator::toJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory)
{
    // Without a cache the test case objects go straight into the root object.
    return renderJson(run, testType, baseDirectory, nullptr);
}

QByteArray JsonReportGenerator::renderJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory,
                                           SettledTestCases *settled)
{
    // outcomeOfLast maps the record of each test case's last run to its outcome and gives null for
    // earlier runs, so the outcome decides both "final" and the cache key.
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    const auto outcomeOfLast = outcomesByLastRun(outcomes);
    QJsonArray testCases;
    // With a cache the array is written apart and put in place of an empty one.
    QByteArray testCasesText;
    for (size_t i = 0; i < run.testCases.size(); ++i) {
        const TestCaseRecord &testCase = run.testCases[i];
        const TestCaseOutcome *outcome = outcomeOfLast.value(&testCase);
        if (!settled) {
            testCases.append(testCaseObject(testCase, outcome, baseDirectory));
            continue;
        }
        // The key includes the outcome, so a cached text is reused only for the same outcome. Each
        // element gets the eight-space indent of an array element and a trailing comma, except the
        // last, which ends with a bare line feed: two cases give "        {…},", then "
        // {…}".
        testCasesText += "        "
                         + settled->text(SettledTestCases::key("testcase", run, testCase, outcome),
                                         [&] { return testCaseText(testCaseObject(testCase, outcome, baseDirectory)); })
                         + (i + 1 == run.testCases.size() ? "\n" : ",\n");
    }
    // counts tallies test cases by their outcome, not runs, so testCaseCount is smaller than
    // runCount when retries happened.
    const OutcomeCounts counts = countOutcomes(outcomes);
    QJsonObject root{
        {QStringLiteral("format"), QStringLiteral("pravik-report")},
        {QStringLiteral("version"), QStringLiteral("1.2")},
        {QStringLiteral("scope"), testType == TestType::TestCase ? QStringLiteral("testcase")
                                                                 : QStringLiteral("testsuite")},
        {QStringLiteral("suite"), run.suiteName},
        {QStringLiteral("start"), formatReportTime(run.startTime)},
        {QStringLiteral("end"), formatReportTime(run.endTime)},
        {QStringLiteral("duration"), run.durationSeconds()},
        // Test cases, each once by its last run; "runCount" counts every run of them.
        {QStringLiteral("testCaseCount"), counts.testCases},
        {QStringLiteral("runCount"), static_cast<int>(run.testCases.size())},
        {QStringLiteral("outcomes"), outcomesObject(counts)},
        {QStringLiteral("counts"), countsObject(run.counts())},
        {QStringLiteral("testCases"), testCases},
    };
    // shardedSelection is written only together with a shard.
    if (!run.shard.isEmpty()) {
        root.insert(QStringLiteral("shard"), run.shard);
        root.insert(QStringLiteral("shardedSelection"), QJsonArray::fromStringList(run.shardedSelection));
    }
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // With no test cases, testCasesText stays empty and the serialized empty array is already
    // correct.
    if (settled && !testCasesText.isEmpty()) {
        // The one member of the root named so, at the root's indentation; a name inside a
        // string would carry escaped quotes.
        static const QByteArray emptyArray = QByteArrayLiteral("\n    \"testCases\": [\n    ]");
        const int at = text.indexOf(emptyArray);
        // If the empty array is not found in exactly this form, the splice cannot be placed, and
        // the document is rendered again without the cache.
        if (at < 0)
            return renderJson(run, testType, baseDirectory, nullptr);
        // The empty array is swapped for the cached element texts, with the closing bracket kept
        // at the root's four-space indentation.
        text.replace(at, emptyArray.size(), "\n    \"testCases\": [\n" + testCasesText + "    ]");
    }
    return text;
}

} // namespace Pravik
