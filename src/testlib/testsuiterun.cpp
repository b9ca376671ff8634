// Running and recording a suite: one pravikrunner process per test case.

#include "testlib/testsuite.h"

#include "shared/installationprefix.h"
#include "testlib/childprocess.h"
#include "testlib/jsonreportreader.h"
#include "testlib/testcaseselection.h"
#include "testlib/testconfig.h"
#include "testlib/testrecord.h"
#include "testlib/testresult.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cstdio>
#include <cstring>

namespace Pravik {

namespace {

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

QString configPath(const QString &testCaseDirectory)
{
    return QDir(testCaseDirectory).filePath(QStringLiteral("config.xml"));
}

// The launcher arguments as one --launcherargs text that splits back into the same words.
QString joinWords(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words)
        quoted << (word.contains(QLatin1Char(' ')) || word.contains(QLatin1Char('\t'))
                       ? QLatin1Char('"') + word + QLatin1Char('"')
                       : word);
    return quoted.join(QLatin1Char(' '));
}

QString signalName(int signalNumber)
{
    const char *description = strsignal(signalNumber);
    return description ? QStringLiteral("signal %1, %2").arg(signalNumber).arg(QString::fromLocal8Bit(description))
                       : QStringLiteral("signal %1").arg(signalNumber);
}

TestCaseRecord emptyRecord(const QString &name, const QString &directory, const QDateTime &start)
{
    TestCaseRecord record;
    record.name = name;
    record.directory = directory;
    QString summary, description, ignored;
    if (tryReadTestConfig(configPath(directory), &ignored, &summary, &description)) {
        record.summary = summary;
        record.description = description;
    }
    record.startTime = start;
    record.endTime = start;
    record.complete = true;
    return record;
}

void append(TestCaseRecord *record, ResultType type, const QString &message, const QString &detail)
{
    ResultEntry entry;
    entry.time = now();
    entry.type = type;
    entry.message = message;
    entry.detail = detail;
    record->entries.push_back(entry);
    if (record->complete && (!record->endTime.isValid() || record->endTime < entry.time))
        record->endTime = entry.time;
}

QString statusWord(const std::vector<TestCaseRecord> &records, int attempt)
{
    bool error = false, failed = false, allSkipped = true;
    for (const TestCaseRecord &record : records) {
        const TestCaseStatus status = record.status();
        error = error || status == TestCaseStatus::Error;
        failed = failed || status == TestCaseStatus::Failed;
        allSkipped = allSkipped && status == TestCaseStatus::Skipped;
    }
    if (error)
        return QStringLiteral("ERROR");
    if (failed)
        return QStringLiteral("FAIL");
    if (allSkipped && !records.empty())
        return QStringLiteral("SKIPPED");
    return attempt > 0 ? QStringLiteral("FLAKY") : QStringLiteral("PASS");
}

bool anyFailure(const std::vector<TestCaseRecord> &records)
{
    for (const TestCaseRecord &record : records) {
        if (record.hasFailure())
            return true;
    }
    return false;
}

// The test cases of a child's report; empty with *problem set when there is nothing usable.
std::vector<TestCaseRecord> readChildReport(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.exists()) {
        *problem = QStringLiteral("pravikrunner wrote no report");
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("The report of pravikrunner cannot be read: %1").arg(file.errorString());
        return {};
    }
    FunctionCallResult<TestRunRecord> read = JsonReportReader::read(file.readAll());
    if (read.failed()) {
        *problem = QStringLiteral("The report of pravikrunner is broken: %1").arg(read.errorText());
        return {};
    }
    if (read.value().testCases.empty())
        *problem = QStringLiteral("The report of pravikrunner holds no test case");
    return std::move(read.value().testCases);
}

// Both take every word after them, so the one given goes last (the command line of a suite
// run cannot give both either: the first would swallow the second).
QStringList restArguments(const QString &autOverride, const QStringList &scriptArguments)
{
    if (!autOverride.isEmpty())
        return {QStringLiteral("--aut"), autOverride};
    if (!scriptArguments.isEmpty())
        return QStringList{QStringLiteral("--scriptargs")} + scriptArguments;
    return {};
}

} // namespace

QString TestSuite::runnerProgram() const
{
    return m_runnerProgram.isEmpty() ? installationPrefix() + QStringLiteral("/bin/pravikrunner") : m_runnerProgram;
}

void TestSuite::progress(const QString &line) const
{
    if (m_progressOutput) {
        m_progressOutput(line);
        return;
    }
    const QByteArray text = line.toLocal8Bit() + '\n';
    fwrite(text.constData(), 1, size_t(text.size()), stderr);
    fflush(stderr);
}

QStringList TestSuite::selectedTestCases(const QStringList &testCases, quint32 randomSeed) const
{
    const auto tagsOf = [this](const QString &name) {
        const FunctionCallResult<TestConfig> config = readTestConfig(configPath(m_directory.filePath(name)));
        return config.failed() ? QStringList() : config.value().tags;
    };
    const QStringList selected =
        TestCaseSelection::select(this->testCases(), testCases, m_skippedTestCases, m_tags, tagsOf);
    return randomSeed == 0 ? selected : TestCaseSelection::shuffled(selected, randomSeed);
}

QStringList TestSuite::childArguments(const QString &serverHost, quint16 serverPort, const QString &testCaseName,
                                      const QStringList &environmentEntries) const
{
    QStringList arguments{QStringLiteral("--host"), serverHost, QStringLiteral("--port"), QString::number(serverPort),
                          QStringLiteral("--testcase"), m_directory.filePath(testCaseName),
                          QStringLiteral("--suitedir"), m_directory.path()};
    for (const QString &entry : environmentEntries)
        arguments << QStringLiteral("--envvar") << entry;
    const QString environmentFile = envVarFileName();
    if (!environmentFile.isEmpty())
        arguments << QStringLiteral("--envvars") << QDir::cleanPath(m_directory.absoluteFilePath(environmentFile));
    const QString launcher = applicationLauncher();
    if (!launcher.isEmpty())
        arguments << QStringLiteral("--applauncher") << launcher;
    const QStringList launcherArgs = applicationLauncherArgs();
    if (!launcherArgs.isEmpty())
        arguments << QStringLiteral("--launcherargs") << joinWords(launcherArgs);
    return arguments;
}

std::vector<TestCaseRecord> TestSuite::runTestCase(const QString &name, const QString &reportPath, int attempt,
                                                   const QStringList &arguments, unsigned timeoutSeconds,
                                                   bool interactive, QString *status, RunStatus *runStatus) const
{
    const QString directory = m_directory.filePath(name);
    const QDateTime start = now();
    QFile::remove(reportPath);

    ChildProcess child;
    child.setProgram(runnerProgram());
    child.setArguments(arguments);
    child.setWorkingDirectory(m_directory.path());
    child.setTimeoutSeconds(timeoutSeconds);
    child.setKillGracePeriodMs(m_killGraceMs);
    child.setForwardInput(interactive);
    const ChildProcess::Outcome outcome = child.run();

    QString reportProblem;
    std::vector<TestCaseRecord> records = readChildReport(reportPath, &reportProblem);
    QFile::remove(reportPath);
    if (records.empty())
        records.push_back(emptyRecord(name, directory, start));
    for (TestCaseRecord &record : records)
        record.retryAttempt = attempt;
    TestCaseRecord &last = records.back();

    switch (outcome.end) {
    case ChildProcess::End::FailedToStart:
        append(&last, ResultType::Error, QStringLiteral("Could not start pravikrunner"),
               QStringLiteral("%1: %2").arg(runnerProgram(), outcome.error));
        *status = QStringLiteral("ERROR");
        return records;
    case ChildProcess::End::TimedOut:
        append(&last, ResultType::Fatal, QStringLiteral("Test case timed out after %1 s").arg(timeoutSeconds),
               QStringLiteral("Its pravikrunner process was stopped."));
        *status = QStringLiteral("TIMEOUT");
        return records;
    case ChildProcess::End::Crashed:
        append(&last, ResultType::Fatal, QStringLiteral("pravikrunner crashed"),
               QStringLiteral("Ended by %1.").arg(signalName(outcome.exitCode)));
        *status = QStringLiteral("CRASH");
        return records;
    case ChildProcess::End::Interrupted:
        append(&last, ResultType::Fatal, QStringLiteral("Test run interrupted"),
               QStringLiteral("The suite run was asked to stop; the test case's pravikrunner process was stopped."));
        *status = QStringLiteral("INTERRUPTED");
        runStatus->interrupted = true;
        runStatus->interruptCode = outcome.interruptCode;
        return records;
    case ChildProcess::End::Finished:
        break;
    }

    if (!reportProblem.isEmpty())
        append(&last, ResultType::Error, reportProblem,
               QStringLiteral("pravikrunner ended with exit code %1.").arg(outcome.exitCode));
    else if (outcome.exitCode != 0 && !anyFailure(records))
        // A clean report beside a failing process must not pass as a success.
        append(&last, ResultType::Error, QStringLiteral("pravikrunner ended with exit code %1").arg(outcome.exitCode),
               QStringLiteral("Its report shows no failure."));
    *status = statusWord(records, attempt);
    return records;
}

TestSuite::RunStatus TestSuite::run(const QString &serverHost, quint16 serverPort, TestResult *result,
                                    const QStringList &testCases, const QString &resultDirectory,
                                    double snoozeFactor, unsigned timeoutSeconds, bool abortOnFail, unsigned retry,
                                    quint32 randomSeed, const QStringList &environmentEntries, bool interactive)
{
    RunStatus runStatus;
    result->setSuiteName(name());
    if (randomSeed != 0)
        progress(QStringLiteral("Random seed: %1 (--random %1 repeats this order)").arg(randomSeed));
    QStringList order = selectedTestCases(testCases, randomSeed);
    // Neither names nor tags can select these (their config.xml cannot be found by name
    // either), so a run of the whole suite names each of them as an error.
    const int firstUndecodable = order.size();
    if (testCases.isEmpty())
        order += undecodableTestCases();

    const QDir scratch = m_scratchDirectory.isEmpty() ? QDir::temp() : QDir(m_scratchDirectory);
    QTemporaryDir reports(scratch.filePath(QStringLiteral("pravik-suite-XXXXXX")));
    if (!reports.isValid()) {
        result->addError(QStringLiteral("Could not create a directory for the test case reports"),
                         reports.errorString(), {});
        return runStatus;
    }

    QStringList common;
    if (!resultDirectory.isEmpty())
        common << QStringLiteral("--resultdir") << resultDirectory;
    if (snoozeFactor != 1.0)
        common << QStringLiteral("--snoozeFactor") << QString::number(snoozeFactor, 'g', 17);
    if (m_videoCapture)
        common << QStringLiteral("--enable-video-capture") << QStringLiteral("--video-retain")
               << (m_keepPassingVideos ? QStringLiteral("always") : QStringLiteral("on-failure"));
    if (!m_failureScreenshots)
        common << QStringLiteral("--no-failure-screenshots");
    if (m_uiCoverage)
        common << QStringLiteral("--enable-ui-coverage");
    if (m_uiCoverageImages)
        common << QStringLiteral("--ui-coverage-images");
    if (interactive)
        common << QStringLiteral("--interactive");

    const int total = order.size();
    for (int index = 0; index < total; ++index) {
        const QString &testCase = order.at(index);
        const QString position = QStringLiteral("[%1/%2]").arg(index + 1).arg(total);
        const QString directory = m_directory.filePath(testCase);

        bool failed = false;
        if (index >= firstUndecodable) {
            TestCaseRecord record = emptyRecord(testCase, directory, now());
            append(&record, ResultType::Error,
                   QStringLiteral("Test case directory name is not valid %1")
                       .arg(QString::fromLatin1(QTextCodec::codecForLocale()->name())),
                   QStringLiteral("%1: file names are passed on as text in the encoding of the locale, which "
                                  "cannot carry this one. Rename the directory.")
                       .arg(directory));
            result->addTestCase(record);
            progress(QStringLiteral("%1 %2 ERROR 0.00 s").arg(position, testCase));
            failed = true;
        } else if (!QFileInfo(directory).isDir()) {
            TestCaseRecord record = emptyRecord(testCase, directory, now());
            append(&record, ResultType::Error, QStringLiteral("Test case directory does not exist"), directory);
            result->addTestCase(record);
            progress(QStringLiteral("%1 %2 ERROR 0.00 s").arg(position, testCase));
            failed = true;
        } else {
            for (unsigned attempt = 0;; ++attempt) {
                const QString reportPath = reports.filePath(QStringLiteral("%1-%2.json").arg(index).arg(attempt));
                QStringList arguments = childArguments(serverHost, serverPort, testCase, environmentEntries);
                arguments << QStringLiteral("--reportgen") << QStringLiteral("json,") + reportPath << common;
                if (attempt > 0)
                    arguments << QStringLiteral("--retry") << QString::number(attempt);
                arguments << restArguments(m_autOverride, m_scriptArguments);

                const QDateTime started = now();
                QString status;
                std::vector<TestCaseRecord> records = runTestCase(testCase, reportPath, int(attempt), arguments,
                                                                  timeoutSeconds, interactive, &status, &runStatus);
                failed = anyFailure(records);
                for (TestCaseRecord &record : records)
                    result->addTestCase(std::move(record));

                const double seconds = double(started.msecsTo(now())) / 1000.0;
                QString line =
                    QStringLiteral("%1 %2 %3 %4 s").arg(position, testCase, status).arg(seconds, 0, 'f', 2);
                const bool again = failed && attempt < retry && !runStatus.interrupted;
                if (again)
                    line += QStringLiteral(", retry %1 of %2 follows").arg(attempt + 1).arg(retry);
                progress(line);
                if (!again)
                    break;
            }
        }
        if (runStatus.interrupted)
            return runStatus;

        if (failed && abortOnFail) {
            for (int rest = index + 1; rest < total; ++rest) {
                const QString &skipped = order.at(rest);
                TestCaseRecord record = emptyRecord(skipped, m_directory.filePath(skipped), now());
                append(&record, ResultType::Skipped, QStringLiteral("Not run"),
                       QStringLiteral("The run stopped after %1 failed (--abortOnFail).").arg(testCase));
                result->addTestCase(record);
                progress(QStringLiteral("[%1/%2] %3 SKIPPED 0.00 s").arg(rest + 1).arg(total).arg(skipped));
            }
            break;
        }
    }
    return runStatus;
}

int TestSuite::record(bool disableEventCompression, bool useWaitFor, bool useScriptedObjectMap,
                      const QString &testCaseName, const QStringList &testData, const QString &serverHost,
                      quint16 serverPort, const QStringList &environmentEntries)
{
    QStringList arguments = childArguments(serverHost, serverPort, testCaseName, environmentEntries);
    arguments << QStringLiteral("--record");
    const QString extension = extensionForLanguage(m_language);
    if (!extension.isEmpty())
        arguments << QStringLiteral("--lang") << extension;
    if (disableEventCompression)
        arguments << QStringLiteral("--disableEventCompression");
    if (useWaitFor)
        arguments << QStringLiteral("--useWaitFor");
    if (useScriptedObjectMap)
        arguments << QStringLiteral("--useScriptedObjectMap");
    for (const QString &data : testData)
        arguments << QStringLiteral("--testdata") << data;
    if (m_videoCapture)
        arguments << QStringLiteral("--enable-video-capture") << QStringLiteral("--video-retain")
                  << (m_keepPassingVideos ? QStringLiteral("always") : QStringLiteral("on-failure"));
    if (m_uiCoverage)
        arguments << QStringLiteral("--enable-ui-coverage");
    if (m_uiCoverageImages)
        arguments << QStringLiteral("--ui-coverage-images");
    arguments << restArguments(m_autOverride, m_scriptArguments);

    // Recording goes on as long as the user records: no time limit.
    ChildProcess child;
    child.setProgram(runnerProgram());
    child.setArguments(arguments);
    child.setWorkingDirectory(m_directory.path());
    child.setKillGracePeriodMs(m_killGraceMs);
    child.setForwardInput(true);
    const ChildProcess::Outcome outcome = child.run();
    switch (outcome.end) {
    case ChildProcess::End::Finished:
        return outcome.exitCode;
    case ChildProcess::End::Interrupted:
        return outcome.interruptCode;
    case ChildProcess::End::FailedToStart:
        progress(QStringLiteral("pravikrunner: Could not start %1: %2").arg(runnerProgram(), outcome.error));
        return -1;
    case ChildProcess::End::Crashed:
        progress(QStringLiteral("pravikrunner: the recording pravikrunner was ended by %1")
                     .arg(signalName(outcome.exitCode)));
        return -1;
    case ChildProcess::End::TimedOut:
        break;
    }
    return -1;
}

} // namespace Pravik
