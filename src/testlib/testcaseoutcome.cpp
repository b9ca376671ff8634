/*
 * Groups the test case records of a run by name into outcomes, decides from them whether a test
 * case was flaky, and counts the outcomes for reports. testCaseOutcomes() builds the outcomes, and
 * countOutcomes() and outcomesByLastRun() both work on the vector it returns. The outcomes hold
 * pointers into run.testCases, so the run record must outlive them and must not be modified while
 * they are in use.
 */
#include "testlib/testcaseoutcome.h"

#include <QStringList>

namespace Pravik {

bool TestCaseOutcome::isFlaky() const
{
    // Only a final pass can be flaky; a test case whose last run did not pass is counted by that
    // status instead.
    if (last().status() != TestCaseStatus::Passed)
        return false;
    // A merged report may hold only the retry; its attempt number still says it was retried.
    if (last().retryAttempt > 0)
        return true;
    // This checks every attempt but the last, so "failed, then passed" is flaky. Writing i + 1 <
    // size leaves the loop empty for one attempt without subtracting from a size_t.
    for (size_t i = 0; i + 1 < attempts.size(); ++i) {
        if (attempts[i]->hasFailure())
            return true;
    }
    return false;
}

QString TestCaseOutcome::identifier() const
{
    return isFlaky() ? QStringLiteral("flaky") : statusIdentifier(last().status());
}

QString TestCaseOutcome::attemptsText() const
{
    QStringList parts;
    for (const TestCaseRecord *attempt : attempts) {
        const QString which = attempt->retryAttempt > 0 ? QStringLiteral("retry %1").arg(attempt->retryAttempt)
                                                        : QStringLiteral("first run");
        parts << QStringLiteral("%1: %2 in %3 s")
                     .arg(which, statusIdentifier(attempt->status()))
                     .arg(attempt->durationSeconds(), 0, 'f', 3);
    }
    return parts.join(QLatin1String("; "));
}

std::vector<TestCaseOutcome> testCaseOutcomes(const TestRunRecord &run)
{
    std::vector<TestCaseOutcome> outcomes;
    QHash<QString, size_t> indexByName;
    for (const TestCaseRecord &testCase : run.testCases) {
        auto it = indexByName.find(testCase.name);
        if (it == indexByName.end()) {
            indexByName.insert(testCase.name, outcomes.size());
            // A name seen for the first time opens an outcome in first-run order; a repeated name,
            // such as a retry, is appended to that outcome, so attempts keep run order.
            outcomes.push_back(TestCaseOutcome{{&testCase}});
        } else {
            outcomes[*it].attempts.push_back(&testCase);
        }
    }
    return outcomes;
}

OutcomeCounts countOutcomes(const std::vector<TestCaseOutcome> &outcomes)
{
    OutcomeCounts counts;
    counts.testCases = static_cast<int>(outcomes.size());
    for (const TestCaseOutcome &outcome : outcomes) {
        // Flaky is decided before the status switch, so a flaky test case is never also counted as
        // passed.
        if (outcome.isFlaky()) {
            ++counts.flaky;
            continue;
        }
        switch (outcome.last().status()) {
        case TestCaseStatus::Passed: ++counts.passed; break;
        case TestCaseStatus::Failed: ++counts.failed; break;
        case TestCaseStatus::Error: ++counts.errors; break;
        case TestCaseStatus::Skipped: ++counts.skipped; break;
        }
    }
    return counts;
}

QHash<const TestCaseRecord *, const TestCaseOutcome *> outcomesByLastRun(const std::vector<TestCaseOutcome> &outcomes)
{
    QHash<const TestCaseRecord *, const TestCaseOutcome *> result;
    for (const TestCaseOutcome &outcome : outcomes)
        result.insert(&outcome.last(), &outcome);
    return result;
}

} // namespace Pravik
