#pragma once

#include "scheduler/childprocess.h"
#include "testlib/resulttype.h"
#include "testlib/testrecord.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace Pravik {

// One run of a test case's runner, as the suite knows it.
struct Attempt
{
    QString testCase;
    QString directory;
    QString reportPath; // where its runner writes its json report
    int number = 0;     // 0 for the first run, n for the n-th retry
    QDateTime start;
};

// What an attempt leaves: its runner's report, with how the runner ended added to it.
struct AttemptReport
{
    std::vector<TestCaseRecord> records;
    QString status; // the progress line's word: PASS, FAIL, FLAKY, CRASH, TIMEOUT, …
};

// Reads the attempt's report (its removal is the caller's). runner and timeoutSeconds go into
// the messages.
AttemptReport attemptReport(const Attempt &attempt, const ChildProcess::Outcome &outcome, const QString &runner,
                            unsigned timeoutSeconds);

// A complete record of a test case that has no entry yet, with its config.xml's summary.
TestCaseRecord emptyRecord(const QString &name, const QString &directory, const QDateTime &start);
void appendEntry(TestCaseRecord *record, ResultType type, const QString &message, const QString &detail);
bool anyFailure(const std::vector<TestCaseRecord> &records);

} // namespace Pravik
