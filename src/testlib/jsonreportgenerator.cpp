#include "testlib/jsonreportgenerator.h"

#include "testlib/testcaseoutcome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Pravik {

namespace {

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
    QJsonObject object{
        {QStringLiteral("type"), ResultTypes::identifier(entry.type)},
        {QStringLiteral("code"), static_cast<int>(entry.type)},
        {QStringLiteral("time"), formatReportTime(entry.time)},
        {QStringLiteral("message"), entry.message},
        {QStringLiteral("detail"), entry.detail},
    };
    QJsonArray stack;
    for (const LineInfo &frame : entry.callStack)
        stack.append(QJsonObject{{QStringLiteral("file"), frame.fileName()},
                                 {QStringLiteral("line"), frame.lineNumber()}});
    object.insert(QStringLiteral("callStack"), stack);
    if (!entry.file.isEmpty())
        object.insert(QStringLiteral("file"), entry.file);
    if (entry.durationMs >= 0)
        object.insert(QStringLiteral("durationMs"), entry.durationMs);
    return object;
}

QJsonObject stepObject(const TestStep &step, const QString &baseDirectory)
{
    QJsonObject object{
        {QStringLiteral("action"), step.action},
        {QStringLiteral("target"), step.target},
        {QStringLiteral("time"), formatReportTime(step.time)},
        {QStringLiteral("offsetMs"), static_cast<double>(step.offsetMs)},
        {QStringLiteral("durationMs"), step.durationMs},
        {QStringLiteral("outcome"), stepOutcomeIdentifier(step.outcome)},
    };
    if (step.videoOffsetMs >= 0)
        object.insert(QStringLiteral("videoOffsetMs"), static_cast<double>(step.videoOffsetMs));
    if (!step.error.isEmpty())
        object.insert(QStringLiteral("error"), step.error);
    if (!step.location.isEmpty())
        object.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("file"), step.location.fileName()},
                                                              {QStringLiteral("line"), step.location.lineNumber()}});
    if (!step.picture.isEmpty()) {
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
        if (outcome->attempts.size() > 1 || outcome->isFlaky())
            object.insert(QStringLiteral("attempts"), attemptsArray(*outcome));
    }
    return object;
}

} // namespace

JsonReportGenerator::JsonReportGenerator(const ReportTarget &target, TestType testType)
    : DocumentReportGenerator(QStringLiteral("json1.2"), target)
    , m_testType(testType)
{
}

QByteArray JsonReportGenerator::render(const TestRunRecord &run) const
{
    return toJson(run, m_testType,
                  target().kind() == ReportTarget::Kind::File ? QFileInfo(target().path()).absolutePath() : QString());
}

QByteArray JsonReportGenerator::toJson(const TestRunRecord &run, TestType testType, const QString &baseDirectory)
{
    const std::vector<TestCaseOutcome> outcomes = testCaseOutcomes(run);
    const auto outcomeOfLast = outcomesByLastRun(outcomes);
    QJsonArray testCases;
    for (const TestCaseRecord &testCase : run.testCases)
        testCases.append(testCaseObject(testCase, outcomeOfLast.value(&testCase), baseDirectory));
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
    if (!run.shard.isEmpty()) {
        root.insert(QStringLiteral("shard"), run.shard);
        root.insert(QStringLiteral("shardedSelection"), QJsonArray::fromStringList(run.shardedSelection));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace Pravik
