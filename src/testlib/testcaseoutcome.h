#pragma once

#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QHash>

#include <vector>

namespace Pravik {

// A test case as every report counts it: once, by its last run. Under --retry a run record
// holds one record per attempt; a test case that passed only on a retry is "flaky".
struct PRAVIK_TESTLIB_EXPORT TestCaseOutcome
{
    // The runs of one test case in the order they ran; never empty.
    std::vector<const TestCaseRecord *> attempts;

    const TestCaseRecord &last() const { return *attempts.back(); }
    bool isFlaky() const;
    // statusIdentifier() of the last run, or "flaky".
    QString identifier() const;
    // "first run: failed in 1.000 s; retry 1: passed in 2.000 s"
    QString attemptsText() const;
};

struct OutcomeCounts
{
    int testCases = 0;
    // passed + flaky + failed + errors + skipped == testCases; JUnit counts flaky as passed.
    int passed = 0;
    int flaky = 0;
    int failed = 0;
    int errors = 0;
    int skipped = 0;
};

// One outcome per test case name, in the order the test cases first ran.
PRAVIK_TESTLIB_EXPORT std::vector<TestCaseOutcome> testCaseOutcomes(const TestRunRecord &run);
PRAVIK_TESTLIB_EXPORT OutcomeCounts countOutcomes(const std::vector<TestCaseOutcome> &outcomes);
// The outcome of each test case, found by its last run; earlier runs are not in it.
PRAVIK_TESTLIB_EXPORT QHash<const TestCaseRecord *, const TestCaseOutcome *>
outcomesByLastRun(const std::vector<TestCaseOutcome> &outcomes);

} // namespace Pravik
