/*
 * Caches rendered texts by key across rewrites, and builds those keys from what a test case record
 * shows.
 */
#include "testlib/settledtestcases.h"

namespace Pravik {

namespace {

// The place is the record's index in run.testCases, taken by pointer difference, so testCase must
// be an element of that vector. Null bytes after name and directory keep two different pairs from
// joining into the same text.
void appendRecord(QByteArray *key, const TestRunRecord &run, const TestCaseRecord &testCase)
{
    *key += QByteArray::number(qlonglong(&testCase - run.testCases.data())) + ' ' + testCase.name.toUtf8() + '\0'
            + testCase.directory.toUtf8() + '\0' + QByteArray::number(testCase.startTime.toMSecsSinceEpoch()) + ' '
            + QByteArray::number(testCase.endTime.toMSecsSinceEpoch()) + ' ' + QByteArray::number(testCase.retryAttempt)
            + ' ' + QByteArray::number(qulonglong(testCase.entries.size())) + ' '
            + QByteArray::number(qulonglong(testCase.steps.size())) + (testCase.complete ? " c;" : " o;");
}

} // namespace

QByteArray SettledTestCases::text(const QByteArray &key, const std::function<QByteArray()> &render)
{
    // An empty key marks a part that may still change, so it is rendered on every call and never
    // kept.
    if (key.isEmpty())
        return render();
    auto kept = m_kept.find(key);
    if (kept == m_kept.end())
        kept = m_kept.insert(key, Kept{render(), false});
    // Marked so that the next forgetUnused() keeps it.
    kept->used = true;
    return kept->text;
}

void SettledTestCases::forgetUnused()
{
    for (auto kept = m_kept.begin(); kept != m_kept.end();) {
        if (!kept->used) {
            kept = m_kept.erase(kept);
            continue;
        }
        // Each surviving mark is cleared, so a text has to be asked for again before the following
        // call to stay.
        kept->used = false;
        ++kept;
    }
}

QByteArray SettledTestCases::key(const char *kind, const TestRunRecord &run, const TestCaseRecord &testCase,
                                 const TestCaseOutcome *outcome)
{
    const TestCaseRecord *running = run.testCases.empty() ? nullptr : &run.testCases.back();
    if (&testCase == running)
        return QByteArray();
    QByteArray key(kind);
    key += ':';
    appendRecord(&key, run, testCase);
    if (!outcome)
        return key;
    key += "outcome:";
    for (const TestCaseRecord *attempt : outcome->attempts) {
        // Any attempt that is the last record makes the whole key empty, even when testCase itself
        // has settled.
        if (attempt == running)
            return QByteArray();
        appendRecord(&key, run, *attempt);
    }
    return key;
}

} // namespace Pravik
