/*
 * Builds a TestRunRecord from test cases that are started live or appended finished (from child
 * processes or merged json reports). It forwards every change to the owned report generator:
 * testCaseStarted, then resultAdded for each entry, then testCaseCompleted. writeReports() then
 * has the generator rewrite its whole report, at a rate tied to the number of test cases. m_open
 * says whether the last test case still counts as running, and m_dirty says whether anything
 * changed since the last final write. finish(), or the destructor when needed, completes the run
 * and makes the final write, flushed to disk.
 */
#include "testlib/testresult.h"

#include "testlib/jsonreportreader.h"
#include "testlib/testreportgenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <iterator>
#include <utility>

namespace Pravik {

namespace {

// UTC, so entry, step and test case times compare and subtract without regard to the local time
// zone.
QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// The divisor of the rewrite threshold in writeReports().
const int s_rewritesPerRun = 50;

} // namespace

// The run starts when the result is constructed, unless setRunTimes() gives a valid start.
TestResult::TestResult(TestReportGenerator *generator)
    : m_generator(generator)
{
    m_run.startTime = now();
}

// Also finishes a result that never had finish() called, even an empty one, so every report is
// written at least once. Any error is lost here except for the warning that writeReports() prints.
TestResult::~TestResult()
{
    if (m_dirty || !m_finishedOnce)
        finish();
}

// Resetting a unique_ptr to the pointer it already holds would delete the object it keeps, so the
// same generator is ignored.
void TestResult::setReportGenerator(TestReportGenerator *generator)
{
    if (generator != m_generator.get())
        m_generator.reset(generator);
}

// The flag stops start() and appendTestCase() from deriving a name later.
void TestResult::setSuiteName(const QString &name)
{
    m_run.suiteName = name;
    m_suiteNameSet = true;
    m_dirty = true;
}

void TestResult::setShard(const QString &shard, const QStringList &selectionOfAllShards)
{
    m_run.shard = shard;
    m_run.shardedSelection = selectionOfAllShards;
    m_dirty = true;
}

// An invalid start keeps the current one. An invalid end leaves finish() to use the time it is
// called.
void TestResult::setRunTimes(const QDateTime &start, const QDateTime &end)
{
    if (start.isValid())
        m_run.startTime = start;
    m_fixedEndTime = end;
    m_dirty = true;
}

// Completing the previous test case may rewrite the reports before this one is added.
void TestResult::start(const QString &testCaseName, const QDir &directory, const QString &summary,
                       const QString &description)
{
    if (m_open)
        completed();
    // Only the first test case names the suite, using its directory's parent:
    // /suites/suite_a/tst_login gives "suite_a".
    if (!m_suiteNameSet && m_run.testCases.empty())
        m_run.suiteName = QDir(QDir::cleanPath(directory.absoluteFilePath(QStringLiteral("..")))).dirName();

    TestCaseRecord testCase;
    testCase.name = testCaseName;
    testCase.directory = directory.absolutePath();
    testCase.summary = summary;
    testCase.description = description;
    testCase.startTime = now();
    // The attempt last given to setRetryAttempt() is stamped at start.
    testCase.retryAttempt = m_retryAttempt;
    m_run.testCases.push_back(std::move(testCase));
    m_open = true;
    m_dirty = true;
    if (m_generator)
        m_generator->testCaseStarted(m_run, m_run.testCases.back());
}

// Entries go to the last test case even after it is completed. With none, the name is taken before
// start() runs: an unset suite name gives "unnamed", after which start() names the suite after the
// parent of the current directory.
TestCaseRecord &TestResult::targetTestCase()
{
    if (m_run.testCases.empty()) {
        const QString name = m_run.suiteName.isEmpty() ? QStringLiteral("unnamed") : m_run.suiteName;
        start(name, QDir::current(), QString(), QString());
    }
    return m_run.testCases.back();
}

void TestResult::appendEntry(ResultEntry entry)
{
    TestCaseRecord &testCase = targetTestCase();
    testCase.entries.push_back(std::move(entry));
    m_dirty = true;
    if (m_generator)
        m_generator->resultAdded(m_run, testCase, testCase.entries.back());
}

// A non-empty location becomes a one-frame call stack.
void TestResult::addResult(ResultType type, const QString &message, const QString &detail,
                           const LineInfo &location, const QString &file, int durationMs)
{
    std::vector<LineInfo> callStack;
    if (!location.isEmpty())
        callStack.push_back(location);
    addResult(now(), type, message, detail, callStack, file, durationMs);
}

void TestResult::addResult(const QDateTime &time, ResultType type, const QString &message,
                           const QString &detail, const std::vector<LineInfo> &callStack,
                           const QString &file, int durationMs)
{
    ResultEntry entry;
    // A valid time is converted to UTC; an invalid one becomes now.
    entry.time = time.isValid() ? time.toUTC() : now();
    entry.type = type;
    entry.message = message;
    entry.detail = detail;
    // Type 99, for example, becomes Error with the detail "(unknown result type 99) " followed by
    // the original detail.
    if (!ResultTypes::isKnown(static_cast<int>(type))) {
        // An unknown kind may well be a failure of a newer peer: never let it pass silently.
        entry.type = ResultType::Error;
        const QString note = QStringLiteral("(unknown result type %1)").arg(static_cast<int>(type));
        entry.detail = detail.isEmpty() ? note : note + QLatin1Char(' ') + detail;
    }
    entry.callStack = callStack;
    entry.file = file;
    // Any negative duration is stored as -1, meaning none.
    entry.durationMs = durationMs < 0 ? -1 : durationMs;
    appendEntry(std::move(entry));
}

void TestResult::addError(const QString &message, const QString &detail,
                          const std::vector<LineInfo> &callStack)
{
    addResult(now(), ResultType::Error, message, detail, callStack, QString(), -1);
}

void TestResult::addAttachment(const QString &description, const QString &filePath,
                               const LineInfo &location)
{
    ResultEntry entry;
    entry.time = now();
    entry.type = ResultType::Attachment;
    entry.message = description;
    // An empty path stays empty and is not turned into an absolute path.
    entry.file = filePath.isEmpty() ? QString() : QFileInfo(filePath).absoluteFilePath();
    if (!location.isEmpty())
        entry.callStack.push_back(location);
    appendEntry(std::move(entry));
}

void TestResult::addVideo(const QString &description, const QString &filePath, const LineInfo &location,
                          const QDateTime &stoppedAt, int durationMs)
{
    ResultEntry entry;
    // The entry's time is when the recording stopped, so the video began durationMs earlier.
    entry.time = stoppedAt.isValid() ? stoppedAt : now();
    entry.type = ResultType::Attachment;
    entry.message = description;
    entry.file = QFileInfo(filePath).absoluteFilePath();
    entry.durationMs = durationMs;
    if (!location.isEmpty())
        entry.callStack.push_back(location);
    // Steps the video shows get their moment in it; the first video that covers a step wins.
    if (durationMs >= 0 && !m_run.testCases.empty()) {
        const QDateTime videoStart = entry.time.addMSecs(-durationMs);
        for (TestStep &step : m_run.testCases.back().steps) {
            if (step.videoOffsetMs < 0 && step.time >= videoStart && step.time <= entry.time)
                step.videoOffsetMs = videoStart.msecsTo(step.time);
        }
    }
    appendEntry(std::move(entry));
}

void TestResult::addStep(TestStep step)
{
    TestCaseRecord &testCase = targetTestCase();
    // Milliseconds after the test case started, or 0 when either time is invalid.
    step.offsetMs = testCase.startTime.isValid() && step.time.isValid() ? testCase.startTime.msecsTo(step.time) : 0;
    // A step is added when it ends, so one made inside another (by an event handler during a
    // wait) comes first: each goes where it began.
    auto at = testCase.steps.end();
    // Walks back past steps that end later: steps at 5 and 8 plus a new one at 6 give 5, 6, 8.
    // Because the comparison is strict, equal times keep the order they arrived in.
    while (at != testCase.steps.begin() && step.time < std::prev(at)->time)
        --at;
    testCase.steps.insert(at, std::move(step));
    m_dirty = true;
}

void TestResult::clearStepPictures()
{
    if (m_run.testCases.empty())
        return;
    for (TestStep &step : m_run.testCases.back().steps)
        step.picture.clear();
    m_dirty = true;
}

void TestResult::forgetStepPicture(const QString &path)
{
    if (m_run.testCases.empty())
        return;
    // Every step with this picture is cleared; the result is marked changed only when one matched.
    for (TestStep &step : m_run.testCases.back().steps) {
        if (step.picture == path) {
            step.picture.clear();
            m_dirty = true;
        }
    }
}

bool TestResult::hasFailure() const
{
    for (const TestCaseRecord &testCase : m_run.testCases) {
        if (testCase.hasFailure())
            return true;
    }
    return false;
}

// For example, A fails and then A passes: the last A passes and failedBefore[A] is set, so the
// result is true. A single failing A gives false. Passing test cases that were never retried give
// false. Hash order does not matter, since any failing last run returns false.
bool TestResult::isSuccessfulRetry() const
{
    // The last run of each test case decides; earlier runs only tell whether it was retried.
    QHash<QString, const TestCaseRecord *> last;
    QHash<QString, bool> failedBefore;
    for (const TestCaseRecord &testCase : m_run.testCases) {
        auto it = last.find(testCase.name);
        if (it != last.end() && (*it)->hasFailure())
            failedBefore[testCase.name] = true;
        last[testCase.name] = &testCase;
    }
    bool anyRetryPassed = false;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const TestCaseRecord *testCase = it.value();
        if (testCase->hasFailure())
            return false;
        if (testCase->retryAttempt > 0 || failedBefore.value(it.key()))
            anyRetryPassed = true;
    }
    return anyRetryPassed;
}

bool TestResult::isStarted() const
{
    return !m_run.testCases.empty();
}

bool TestResult::isComplete() const
{
    return isStarted() && !m_open;
}

// Writes only when a test case was actually open, so calling it twice writes once.
void TestResult::completed()
{
    if (closeOpenTestCase())
        writeReports(Write::Rewrite);
}

// Writes whether or not a test case was open. The write is not subject to the rewrite threshold
// and is flushed to disk, but it is not marked final.
void TestResult::completedLast()
{
    closeOpenTestCase();
    writeReports(Write::LastRewrite);
}

// The generator is told of the completion before any write that follows.
bool TestResult::closeOpenTestCase()
{
    if (!m_open)
        return false;
    TestCaseRecord &testCase = m_run.testCases.back();
    testCase.endTime = now();
    testCase.complete = true;
    m_open = false;
    m_dirty = true;
    if (m_generator)
        m_generator->testCaseCompleted(m_run, testCase);
    return true;
}

// One rewrite per test case, still subject to the threshold.
void TestResult::addTestCase(TestCaseRecord testCase)
{
    appendTestCase(std::move(testCase));
    writeReports(Write::Rewrite);
}

void TestResult::addTestCases(std::vector<TestCaseRecord> testCases)
{
    for (TestCaseRecord &testCase : testCases)
        appendTestCase(std::move(testCase));
    writeReports(Write::Rewrite);
}

// A test case still open is completed first, which may write.
void TestResult::appendTestCase(TestCaseRecord testCase)
{
    if (m_open)
        completed();
    // The suite name comes from the directory text: "/s/suite_a/tst_x" plus "/.." cleans to
    // "/s/suite_a", giving "suite_a".
    if (!m_suiteNameSet && m_run.testCases.empty() && !testCase.directory.isEmpty())
        m_run.suiteName = QDir(QDir::cleanPath(testCase.directory + QStringLiteral("/.."))).dirName();
    if (!testCase.complete) {
        // Its process ended before the test case did (a crash, a kill): that is a failure.
        ResultEntry entry;
        // The missing end is dated at the last entry, or else the test case's start, or else now.
        entry.time = testCase.entries.empty() ? testCase.startTime : testCase.entries.back().time;
        if (!entry.time.isValid())
            entry.time = now();
        entry.type = ResultType::Fatal;
        entry.message = QStringLiteral("Test case did not complete");
        entry.detail = QStringLiteral("The results of test case '%1' end before the test case did.").arg(testCase.name);
        testCase.entries.push_back(entry);
        testCase.endTime = entry.time;
        testCase.complete = true;
    }
    m_run.testCases.push_back(std::move(testCase));
    m_dirty = true;
    const TestCaseRecord &added = m_run.testCases.back();
    // Replays the same notification sequence that a live test case produces.
    if (m_generator) {
        m_generator->testCaseStarted(m_run, added);
        for (const ResultEntry &entry : added.entries)
            m_generator->resultAdded(m_run, added, entry);
        m_generator->testCaseCompleted(m_run, added);
    }
}

bool TestResult::mergeJsonReport(const QByteArray &json, QString *error, int retryAttempt)
{
    return mergeJsonReport(json, QString(), error, retryAttempt);
}

bool TestResult::mergeJsonReport(const QByteArray &json, const QString &baseDirectory, QString *error, int retryAttempt)
{
    // A report that cannot be read appends nothing; relative paths in it resolve against
    // baseDirectory.
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(json, baseDirectory);
    if (read.failed()) {
        if (error)
            *error = read.errorText();
        return false;
    }
    for (TestCaseRecord &testCase : read.value().testCases) {
        // A negative retryAttempt keeps each test case's own attempt.
        if (retryAttempt >= 0)
            testCase.retryAttempt = retryAttempt;
        // Each test case goes through addTestCase(), so large reports are rewritten at the
        // throttled rate.
        addTestCase(std::move(testCase));
    }
    return true;
}

bool TestResult::mergeJsonReportFile(const QString &path, QString *error, int retryAttempt)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the report %1: %2").arg(path, file.errorString());
        return false;
    }
    QString reason;
    // The report's folder becomes the base for its relative paths, and a failure is prefixed with
    // the path.
    if (!mergeJsonReport(file.readAll(), QFileInfo(path).absolutePath(), &reason, retryAttempt)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    return true;
}

// Cleared after the closing rewrite, so the returned error reflects only the final write. Clearing
// m_dirty lets the destructor skip a second final write unless something changes later.
bool TestResult::finish(QString *error)
{
    if (m_open)
        completed();
    m_run.endTime = m_fixedEndTime.isValid() ? m_fixedEndTime : now();
    m_lastReportError.clear();
    writeReports(Write::Final);
    m_finishedOnce = true;
    m_dirty = false;
    if (error)
        *error = m_lastReportError;
    return m_lastReportError.isEmpty();
}

QString TestResult::currentTestCaseName() const
{
    return m_run.testCases.empty() ? QString() : m_run.testCases.back().name;
}

// With no generator, nothing is written.
void TestResult::writeReports(Write write)
{
    if (!m_generator)
        return;
    // Each rewrite writes the whole report (a test case is rendered once, but its text is
    // written again every time), so rewriting after every one of thousands of test cases
    // would cost time growing with the square of their number. Up to 50 test cases the
    // reports follow each one; beyond, each fiftieth part of those so far: what a run that
    // dies leaves behind lags by at most 2 %, and rewriting stays proportional to the run.
    const int testCases = int(m_run.testCases.size());
    // Only plain rewrites are throttled. Below 100 test cases the threshold is 1. Written last at
    // 120, a rewrite at 122 needs 122 / 50 = 2 new test cases, so it goes ahead.
    if (write == Write::Rewrite && testCases - m_testCasesWritten < qMax(1, testCases / s_rewritesPerRun))
        return;
    // Updated even when the write fails, so a failing target is not retried at every test case.
    m_testCasesWritten = testCases;
    // A rewrite is superseded by the next one: waiting for the disk at each would be wasted,
    // and on a slow disk (a network file system) each wait can take tens of milliseconds.
    const FileReplacement::Flush flush =
        write == Write::Rewrite ? FileReplacement::Flush::ToCache : FileReplacement::Flush::ToDisk;
    QString reason;
    if (!m_generator->writeReport(m_run, write == Write::Final, flush, &reason)) {
        // The process may be about to end: say it where a person will see it.
        if (reason != m_lastReportError)
            qWarning("%s", qPrintable(reason));
        m_lastReportError = reason;
    }
}

} // namespace Pravik
