#pragma once

#include "testlib/testcaseoutcome.h"
#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QByteArray>
#include <QHash>

#include <functional>

namespace Pravik {

// The rendered texts of the test cases of a report file that is rewritten as a run goes on.
// A test case that has settled is rendered once and its text put in again at each rewrite,
// so that a run of n test cases renders n test cases, not n² / 2. A text is kept under a key
// that names what it depends on; a rewrite that asks with another key renders it anew.
class PRAVIK_TESTLIB_EXPORT SettledTestCases
{
public:
    // The text kept under key, else what render() gives, kept under key unless key is empty.
    QByteArray text(const QByteArray &key, const std::function<QByteArray()> &render);
    // Forgets the texts that no call to text() asked for since the last forgetUnused().
    void forgetUnused();

    // The key of a part (kind: which part of a test case, when a format has several) of the
    // text of testCase, a run in run.testCases, that shows outcome, the outcome of its test
    // case, when given: its place, name, times, attempt, how many entries and steps it has,
    // and the same of every run of outcome. Empty when one of them is the run's last record,
    // which may be a test case still running. A run before the last is not changed any more
    // (the suite runner only appends), so this is all that can tell it apart.
    static QByteArray key(const char *kind, const TestRunRecord &run, const TestCaseRecord &testCase,
                          const TestCaseOutcome *outcome);

private:
    struct Kept
    {
        QByteArray text;
        bool used = false;
    };
    QHash<QByteArray, Kept> m_kept;
};

} // namespace Pravik
