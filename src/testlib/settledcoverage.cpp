#include "testlib/settledcoverage.h"

#include "testlib/settledtestcases.h"

namespace Pravik {

namespace {

// The last test case of a run as far as its reports go: the same place and name are the
// same test case, whose reports only grow while it runs.
QByteArray lastTestCaseOf(const TestRunRecord &run)
{
    if (run.testCases.empty())
        return QByteArray();
    return QByteArray::number(qulonglong(run.testCases.size())) + ' ' + run.testCases.back().name.toUtf8();
}

} // namespace

CoverageSummary SettledCoverage::summary(const TestRunRecord &run)
{
    const size_t settled = run.testCases.empty() ? 0 : run.testCases.size() - 1;
    // Merging is in order, so a test case that is not what it was undoes everything after it.
    bool same = m_keys.size() <= settled;
    for (size_t i = 0; same && i < m_keys.size(); ++i)
        same = SettledTestCases::key("coverage", run, run.testCases[i], nullptr) == m_keys[i];
    if (!same) {
        m_settled = CoverageSummary();
        m_keys.clear();
        m_lastReports.clear();
        m_lastTestCase.clear();
    }
    for (size_t i = m_keys.size(); i < settled; ++i) {
        const TestCaseRecord &testCase = run.testCases[i];
        // The reports read while it was the last test case are the ones it settles with.
        if (m_lastTestCase != QByteArray::number(qulonglong(i + 1)) + ' ' + testCase.name.toUtf8())
            m_lastReports.clear();
        for (const QString &path : CoverageSummary::reportsOf(testCase))
            merge(&m_settled, path, testCase, false);
        m_keys.push_back(SettledTestCases::key("coverage", run, testCase, nullptr));
        m_lastReports.clear();
        m_lastTestCase.clear();
    }

    CoverageSummary summary = m_settled.copy();
    if (!run.testCases.empty()) {
        const QByteArray last = lastTestCaseOf(run);
        if (last != m_lastTestCase)
            m_lastReports.clear();
        m_lastTestCase = last;
        for (const QString &path : CoverageSummary::reportsOf(run.testCases.back()))
            merge(&summary, path, run.testCases.back(), true);
    }
    summary.finish();
    return summary;
}

void SettledCoverage::merge(CoverageSummary *summary, const QString &path, const TestCaseRecord &testCase, bool keep)
{
    auto kept = m_lastReports.constFind(path);
    if (kept != m_lastReports.constEnd()) {
        summary->addReport(*kept, testCase.name);
        return;
    }
    const FunctionCallResult<CoverageSummary::Report> read = CoverageSummary::readReport(path, testCase.name);
    if (read.failed()) {
        // Tried again at the next rewrite while its test case runs; once it settled, never.
        summary->addProblem(read.errorText());
        return;
    }
    summary->addReport(read.value(), testCase.name);
    if (keep)
        m_lastReports.insert(path, read.value());
}

} // namespace Pravik
