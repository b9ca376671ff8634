#pragma once

#include "testlib/testrecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <vector>

namespace Pravik {

class TestResult;

// Hands what the test cases of a run give to the suite's result in the run's order: the
// records and progress lines of a test case wait until everything before it is there, so a
// run of several jobs reads like a run of one at a time.
class ResultHandOver
{
public:
    ResultHandOver(const QStringList &order, const QDir &suiteDirectory, TestResult *result,
                   std::function<void(const QString &line)> progress);

    // "[2/5] tst_b FAIL 1.25 s"
    QString progressLine(int index, const QString &status, double seconds) const;
    // Records of one attempt of test case index, with its progress line.
    void addAttempt(int index, std::vector<TestCaseRecord> records, const QString &progressLine);
    // Test case index has nothing more to come.
    void finish(int index);
    // Hands over every test case whose turn has come. Those after abortAt (the test case that
    // failed under --abortOnFail) are recorded as skipped; once stopping, what never started
    // is left out.
    void flush(int abortAt, bool stopping);

private:
    struct Pending
    {
        std::vector<TestCaseRecord> records;
        QStringList progressLines;
        QStringList reasons; // per progress line: what the attempt's first failure said, or empty
        bool done = false;
    };
    void handOverSkipped(int index, int abortAt);
    void handOverDone(int index, bool estimate);

    QStringList m_order;
    QDir m_suiteDirectory;
    TestResult *m_result;
    std::function<void(const QString &)> m_progress;
    std::vector<Pending> m_pending;
    int m_flushed = 0; // the test cases handed over so far
    int m_doneCount = 0;
    QElapsedTimer m_clock;
};

} // namespace Pravik
