#pragma once

#include "runner/runnerexport.h"

#include <QString>
#include <QStringList>

namespace Pravik {

class TestResult;

// The test result of one run and what is left of it once it is written: its verdict, whether
// it passed on a retry, and whether a report could not be written (which decides the exit
// code whatever else happened).
class PRAVIK_RUNNER_EXPORT ResultLog
{
public:
    // The exit code of a run whose report could not be written, whatever else happened: the
    // report that would explain the rest is missing or out of date.
    static constexpr int s_reportNotWrittenExitCode = 2;

    ResultLog() = default;
    // Writes and deletes a result still held.
    ~ResultLog();
    ResultLog(const ResultLog &) = delete;
    ResultLog &operator=(const ResultLog &) = delete;

    // Null while the run has no result.
    TestResult *result() const { return m_result; }
    // The run logs into result and owns it from then on.
    void setResult(TestResult *result) { m_result = result; }
    // A new result for testCaseName written by the report generators ("name" or
    // "name,target"), with the summary and description of ./config.xml; false after saying
    // why on standard error.
    bool open(const QString &testCaseName, const QStringList &reportGenerators);
    // Writes the reports a last time and deletes the result, keeping its verdict and whether
    // the reports could be written.
    void release();
    // Lets go of the result without a final write: its reports stay as its last completed()
    // wrote them.
    void abandon() { m_result = nullptr; }

    // Also after the result is gone: its verdict is kept when it is written.
    bool hasFailures() const;
    bool hasSuccessfulRetry() const { return m_hasSuccessfulRetry; }
    // A report of this run could not be written; the reasons were printed when it failed.
    bool reportFailed() const { return m_reportFailed; }
    // A run that cannot even make its result counts as one whose report failed.
    void setReportFailed() { m_reportFailed = true; }
    // code, or s_reportNotWrittenExitCode after a report failed.
    int exitCodeAfterReport(int code) const { return m_reportFailed ? s_reportNotWrittenExitCode : code; }

private:
    TestResult *m_result = nullptr;
    bool m_hasFailures = false;
    bool m_hasSuccessfulRetry = false;
    bool m_reportFailed = false;
};

} // namespace Pravik
