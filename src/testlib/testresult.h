#pragma once

#include "testlib/lineinfo.h"
#include "testlib/resulttype.h"
#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QDir;

namespace Pravik {

class TestReportGenerator;

// The results of one test case run, or of a whole suite run holding many test cases.
// Entries go to the test case started last. The report generator is told about every
// change and rewrites its reports whenever a test case completes (in runs of more than 50,
// whenever another fiftieth part of them has); deleting the result completes the open test
// case and writes every report a last time.
class PRAVIK_TESTLIB_EXPORT TestResult
{
public:
    // Takes ownership of the generator, which may be null (nothing is written).
    explicit TestResult(TestReportGenerator *generator = nullptr);
    ~TestResult();
    TestResult(const TestResult &) = delete;
    TestResult &operator=(const TestResult &) = delete;

    // Takes ownership; a previous generator is deleted without writing again.
    void setReportGenerator(TestReportGenerator *generator);
    TestReportGenerator *reportGenerator() const { return m_generator.get(); }

    // Defaults to the name of the directory above the first test case started.
    void setSuiteName(const QString &name);
    // A run of one shard of a suite (see TestRunRecord).
    void setShard(const QString &shard, const QStringList &selectionOfAllShards);
    // The times of a run put together from others (merged shards) in place of this one's.
    void setRunTimes(const QDateTime &start, const QDateTime &end);
    // Marks the test cases started from now on as the n-th retry (0: first run).
    void setRetryAttempt(int attempt) { m_retryAttempt = attempt; }

    // Opens a test case; a test case still open is completed first. summary and
    // description are the texts of the test case's config.xml.
    void start(const QString &testCaseName, const QDir &directory, const QString &summary,
               const QString &description);

    // A type outside ResultType is kept as an error that names the number. An entry
    // before any start() opens a test case named after the suite; one after completed()
    // joins the last test case, so nothing is dropped.
    void addResult(ResultType type, const QString &message, const QString &detail,
                   const LineInfo &location, const QString &file, int durationMs);
    void addResult(const QDateTime &time, ResultType type, const QString &message,
                   const QString &detail, const std::vector<LineInfo> &callStack,
                   const QString &file, int durationMs);
    void addError(const QString &message, const QString &detail,
                  const std::vector<LineInfo> &callStack);
    // The file is recorded with its absolute path; reports link to it.
    void addAttachment(const QString &description, const QString &filePath, const LineInfo &location);
    // A video attachment stamped with the moment the recording ended and its length, so that
    // reports can tell which moment of the video an entry's time is.
    void addVideo(const QString &description, const QString &filePath, const LineInfo &location,
                  const QDateTime &stoppedAt, int durationMs);

    // A step of the open test case (of the last one after completed()); its offset from the
    // test case's start is filled in here.
    void addStep(TestStep step);
    // The steps of the last test case forget their pictures, whose files were deleted.
    void clearStepPictures();
    // The step of the last test case that has this picture forgets it (it could not be saved).
    void forgetStepPicture(const QString &path);

    // Any failed check, unexpected pass, error or fatal error in any test case.
    bool hasFailure() const;
    // Every failing test case was run again later and passed, and at least one retry passed.
    bool isSuccessfulRetry() const;
    // A test case has been started (or merged).
    bool isStarted() const;
    // Started, and no test case is open.
    bool isComplete() const;
    // Closes the open test case and brings the reports up to date.
    void completed();
    // The same for a run that ends here without finish() (an aborted test case): the reports
    // are written as a rewrite writes them, now, and waited for until they are on the disk.
    void completedLast();

    // Appends a finished test case, e.g. one that a child process ran.
    void addTestCase(TestCaseRecord testCase);
    // Appends many at once and brings the reports up to date once, not after each.
    void addTestCases(std::vector<TestCaseRecord> testCases);
    // Appends the test cases of a json report; retryAttempt >= 0 overrides their attempt.
    bool mergeJsonReport(const QByteArray &json, QString *error, int retryAttempt = -1);
    // baseDirectory: the report's folder, against which its relative paths are resolved.
    bool mergeJsonReport(const QByteArray &json, const QString &baseDirectory, QString *error, int retryAttempt = -1);
    bool mergeJsonReportFile(const QString &path, QString *error, int retryAttempt = -1);

    // Completes the open test case and writes every report as final. The destructor does
    // the same unless nothing changed since. False with the reasons when a report failed.
    bool finish(QString *error = nullptr);

    const TestRunRecord &record() const { return m_run; }
    // The test case entries go to; empty before the first start().
    QString currentTestCaseName() const;

private:
    TestCaseRecord &targetTestCase();
    void appendEntry(ResultEntry entry);
    void appendTestCase(TestCaseRecord testCase);
    // A rewrite follows the test cases loosely and is not waited for until it is on the disk;
    // the last rewrite of a run that ends without finish() and the final write are.
    enum class Write { Rewrite, LastRewrite, Final };
    // Completes the open test case without writing; false when none was open.
    bool closeOpenTestCase();
    void writeReports(Write write);

    std::unique_ptr<TestReportGenerator> m_generator;
    TestRunRecord m_run;
    bool m_suiteNameSet = false;
    QDateTime m_fixedEndTime;
    int m_testCasesWritten = 0; // how many test cases the reports held when last written
    bool m_open = false; // the last test case still takes entries
    bool m_dirty = false; // changed since the last final write
    bool m_finishedOnce = false;
    int m_retryAttempt = 0;
    QString m_lastReportError;
};

} // namespace Pravik
