#pragma once

#include "testlib/lineinfo.h"
#include "testlib/resulttype.h"
#include "testlib/testlibexport.h"
#include "testlib/teststep.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

// One entry of a test case: a verification, a log line, a section boundary, an attachment.
struct ResultEntry
{
    QDateTime time; // UTC
    ResultType type = ResultType::Log;
    QString message;
    QString detail;
    // Innermost position first; empty when the position is unknown.
    std::vector<LineInfo> callStack;
    // A file that belongs to the entry: the attachment itself, or a screenshot of a check.
    QString file;
    // How long the check took; -1 when unknown.
    int durationMs = -1;

    LineInfo location() const { return callStack.empty() ? LineInfo() : callStack.front(); }
};

struct ResultCounts
{
    int passes = 0;
    int fails = 0;
    int expectedFails = 0;
    int unexpectedPasses = 0;
    int warnings = 0;
    int errors = 0;
    int fatals = 0;
    int skipped = 0;
    int logs = 0;
    int attachments = 0;

    void add(ResultType type);
    void add(const ResultCounts &other);
    int failuresAndErrors() const { return fails + unexpectedPasses + errors + fatals; }
};

enum class TestCaseStatus { Passed, Failed, Error, Skipped };

PRAVIK_TESTLIB_EXPORT QString statusIdentifier(TestCaseStatus status); // "passed", "failed", "error", "skipped"

struct PRAVIK_TESTLIB_EXPORT TestCaseRecord
{
    QString name;
    QString directory;
    // The two texts of the test case's config.xml.
    QString summary;
    QString description;
    QDateTime startTime; // UTC
    QDateTime endTime;   // UTC; invalid while the test case runs
    // 0 for the first run of a test case, n for its n-th retry.
    int retryAttempt = 0;
    bool complete = false;
    std::vector<ResultEntry> entries;
    // What the script did to the applications, in order; steps do not count as results.
    std::vector<TestStep> steps;

    ResultCounts counts() const;
    bool hasFailure() const;
    // Error beats failure; a test case with nothing but skips is skipped.
    TestCaseStatus status() const;
    // Seconds from start to end (or to the last entry while the test case runs), never negative.
    double durationSeconds() const;
};

struct TestRunRecord
{
    // The suite's name, or for a single test case the directory its test case lives in.
    QString suiteName;
    QDateTime startTime; // UTC
    QDateTime endTime;   // UTC; invalid until the result finishes
    std::vector<TestCaseRecord> testCases;
    // A run of one shard of a suite: "i/n", and the test cases of all shards in the order
    // of a run without shards, by which the shards' reports are merged. Empty otherwise.
    QString shard;
    QStringList shardedSelection;

    ResultCounts counts() const;
    double durationSeconds() const;
};

// Times in reports: ISO 8601 in UTC with milliseconds ("2026-01-31T12:00:00.250Z").
PRAVIK_TESTLIB_EXPORT QString formatReportTime(const QDateTime &time);
QDateTime parseReportTime(const QString &text);

} // namespace Pravik
