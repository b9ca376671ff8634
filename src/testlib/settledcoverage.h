#pragma once

#include "testlib/coveragesummary.h"
#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QByteArray>
#include <QHash>

#include <vector>

namespace Pravik {

// The coverage summary of a report file that is rewritten as a run goes on. The reports of
// the test cases that have settled are merged once into a summary kept from one rewrite to
// the next; the run's last test case, which may still be running, is merged into a copy of
// it, as a summary of the whole run would merge it last. A report is complete when its
// test case attaches it, so each file is read once over the run: the last test case's
// reports are kept as read until it settles, and a report removed after that still counts.
class PRAVIK_TESTLIB_EXPORT SettledCoverage
{
public:
    // What CoverageSummary::fromRun(run) gives, finished, from reports read at most once.
    CoverageSummary summary(const TestRunRecord &run);

private:
    // Merges a report of testCase into summary: the one read for the last test case when it
    // is that, else the file; a report that cannot be read becomes a problem.
    void merge(CoverageSummary *summary, const QString &path, const TestCaseRecord &testCase, bool keep);

    // The reports of the test cases m_keys names, the first ones of the run.
    CoverageSummary m_settled;
    // SettledTestCases::key of each test case merged into m_settled, in order.
    std::vector<QByteArray> m_keys;
    // The reports read for the last test case so far, by path, and which test case that is.
    QHash<QString, CoverageSummary::Report> m_lastReports;
    QByteArray m_lastTestCase;
};

} // namespace Pravik
