// Nothing is lost: what a run promises about its reports under faults, end to end. The real
// pravikrunner and pravikserver run a suite without an AUT; each fault is made deterministic:
// a file size limit on the runner (a write beyond it fails with EFBIG, as on a full disk),
// /dev/full, a test case directory whose name is not valid UTF-8, a broken suite.conf, and a
// signal to a script that loops without end. The limits on waits are safety nets only.

#include "e2e/reportfiles.h"

#include "support/limitedprocess.h"
#include "support/runnerprocess.h"
#include "support/testfile.h"
#include "support/waituntil.h"
#include "objectmodel/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Pravik::Testing {
namespace {

constexpr int kRunLimitMs = 120000;
constexpr int kEventLimitMs = 60000;
// What a run whose report could not be written exits with (docs/test-modes.md).
constexpr int kReportNotWritten = 2;

const QByteArray previousReport = "<?xml version=\"1.0\"?>\n<testsuites name=\"previous\"/>\n";

const QString passingScript = QStringLiteral("function main() {\n"
                                             "    test.verify(true, \"fine\");\n"
                                             "}\n");

std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

class ReportFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("settings/ver1"))));
        write(QStringLiteral("suite/suite.conf"), "LANGUAGE=JavaScript\n");
        // The limit is meant for the runner under test, not for the runners of its test cases
        // (their own reports would fail first) nor for its server: an installation whose
        // programs lift the limit again before they start.
        m_environment = runnerEnvironment();
        m_environment.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        m_environment.insert(QStringLiteral("PRAVIK_PREFIX"), path(QStringLiteral("prefix")));
        unlimited(QStringLiteral("prefix/bin/pravikrunner"), QStringLiteral(PRAVIKRUNNER_PATH));
        unlimited(QStringLiteral("prefix/lib/_pravikserver"), QStringLiteral(PRAVIKSERVER_PATH));
    }
    void TearDown() override
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void write(const QString &relative, const QByteArray &content) const
    {
        ASSERT_TRUE(writeTestFile(path(relative), content));
    }
    QByteArray read(const QString &fullPath) const
    {
        QFile file(fullPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void testCase(const QString &name, const QString &script) const
    {
        write(QStringLiteral("suite/%1/test.js").arg(name), script.toUtf8());
    }
    void unlimited(const QString &relative, const QString &program) const
    {
        write(relative, QStringLiteral("#!/bin/sh\nulimit -f unlimited\nexec '%1' \"$@\"\n").arg(program).toUtf8());
        ASSERT_TRUE(QFile::setPermissions(path(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Files in the folder of a report other than the report itself: leftovers of a failed write.
    QStringList strayFiles(const QString &report) const
    {
        QStringList names = QFileInfo(report).dir().entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(report).fileName());
        return names;
    }

    void startRunner(LimitedProcess &process, const QStringList &arguments) const
    {
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH), arguments);
    }
    ProcessRun runSuite(const QStringList &options, rlim_t fileSizeLimit = 0)
    {
        LimitedProcess process;
        process.setFileSizeLimit(fileSizeLimit);
        startRunner(process, QStringList{"--testsuite", "suite", "--local"} + options);
        return finishProcess(process, kRunLimitMs);
    }
    // A server of the test's own for test case runs, which have no --local; its token
    // reaches the runner through the shared settings folder.
    QStringList serverOptions()
    {
        if (m_port.isEmpty()) {
            const QString listenFile = path(QStringLiteral("listen.txt"));
            m_server.setProcessEnvironment(m_environment);
            m_server.start(QStringLiteral(PRAVIKSERVER_PATH), {"--port", "0", "--listenfile", listenFile, "--quiet"});
            EXPECT_TRUE(waitUntil([&] { return QFileInfo(listenFile).size() > 0; }, kEventLimitMs));
            // The first line names the address; the second holds the token.
            m_port = QString::fromLatin1(read(listenFile)).section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(':'), -1);
        }
        return {"--host", "127.0.0.1", "--port", m_port};
    }
    ProcessRun runTestCase(const QString &name, const QStringList &options, rlim_t fileSizeLimit = 0)
    {
        LimitedProcess process;
        process.setFileSizeLimit(fileSizeLimit);
        startRunner(process, serverOptions() + QStringList{"--testcase", path(QStringLiteral("suite/") + name)}
                                 + options);
        return finishProcess(process, kRunLimitMs);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_server;
    QString m_port;
};

// A report that cannot be written fails the run with the system's error, and a report file
// that was there stays as it was.
struct WriteFailureCase
{
    const char *name;
    bool suiteRun;
    const char *target; // relative to the test's folder unless absolute
    rlim_t fileSizeLimit;
    QStringList options;
    const char *systemError;
};

class ReportWriteFailure : public ReportFaults, public ::testing::WithParamInterface<WriteFailureCase>
{
};

TEST_P(ReportWriteFailure, FailsTheRunNamesTheErrorAndKeepsThePreviousReport)
{
    const WriteFailureCase &c = GetParam();
    const QString target = QDir::isAbsolutePath(QLatin1String(c.target)) ? QString::fromLatin1(c.target)
                                                                           : path(QLatin1String(c.target));
    const bool file = !target.startsWith(QLatin1String("/dev/"));
    if (!file && !QFileInfo::exists(target))
        GTEST_SKIP() << "this system has no " << c.target;
    if (file)
        write(QLatin1String(c.target), previousReport);
    testCase(QStringLiteral("tst_a"), passingScript);
    testCase(QStringLiteral("tst_b"), passingScript);

    const QStringList options = QStringList{"--reportgen", "junit," + target} + c.options;
    const ProcessRun run = c.suiteRun ? runSuite(options, c.fileSizeLimit)
                                      : runTestCase(QStringLiteral("tst_a"), options, c.fileSizeLimit);
    EXPECT_EQ(run.exitCode, kReportNotWritten) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot write the report to %1: %2").arg(target, QLatin1String(c.systemError))))
        << run.err.toStdString();
    if (c.suiteRun) {
        // The test cases themselves were fine: only the report failed.
        EXPECT_TRUE(run.err.contains(QLatin1String("[1/2] tst_a PASS"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("[2/2] tst_b PASS"))) << run.err.toStdString();
    }
    if (file) {
        EXPECT_EQ(read(target), previousReport);
        EXPECT_EQ(strayFiles(target), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReportWriteFailure,
    ::testing::Values(
        WriteFailureCase{"SuiteReportBeyondTheFileSizeLimit", true, "out/junit.xml", 64, {}, "File too large"},
        WriteFailureCase{"SuiteReportOnAFullDevice", true, "/dev/full", 0, {}, "No space left on device"},
        // A failure code of 0 asks to pass failing tests, not a run without its report.
        WriteFailureCase{"SuiteReportOnAFullDeviceWithExitCodeOnFail0", true, "/dev/full", 0,
                         {"--exitCodeOnFail", "0"}, "No space left on device"},
        WriteFailureCase{"TestCaseReportBeyondTheFileSizeLimit", false, "out/junit.xml", 64, {}, "File too large"},
        WriteFailureCase{"TestCaseReportOnAFullDevice", false, "/dev/full", 0, {}, "No space left on device"}),
    [](const ::testing::TestParamInfo<WriteFailureCase> &row) { return std::string(row.param.name); });

// The report of a suite is rewritten after every test case; once it outgrows what can be
// written, the file keeps the last complete version and the run ends with the failure.
TEST_F(ReportFaults, AReportThatStopsGrowingMidRunFailsTheRun)
{
    const QStringList names{"tst_1", "tst_2", "tst_3", "tst_4"};
    // Each test case adds the same, large amount to the report, so that its size grows in
    // even steps well above its fixed part.
    const QString script = QStringLiteral("function main() {\n"
                                          "    test.log(\"%1\");\n"
                                          "}\n")
                               .arg(QString(600, QLatin1Char('x')));
    for (const QString &name : names)
        testCase(name, script);
    const QString report = path(QStringLiteral("out/junit.xml"));
    const QStringList options{"--reportgen", "junit," + report};

    const ProcessRun full = runSuite(options);
    ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
    const qint64 fullSize = QFileInfo(report).size();
    ASSERT_GT(fullSize, 4 * 600);
    ASSERT_TRUE(QFile::remove(report));

    const ProcessRun limited = runSuite(options, rlim_t(fullSize * 3 / 4));
    EXPECT_EQ(limited.exitCode, kReportNotWritten) << limited.err.toStdString();
    EXPECT_TRUE(limited.err.contains(QStringLiteral("Cannot write the report to %1: File too large").arg(report)))
        << limited.err.toStdString();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(limited.err.contains(QStringLiteral("[%1/4] %2 PASS").arg(i + 1).arg(names.at(i))))
            << limited.err.toStdString();

    // An earlier version of the report, whole: never a cut-off one.
    const JUnitReport kept = readJUnitReport(report);
    EXPECT_EQ(kept.error, QString());
    EXPECT_GE(kept.tests, 1);
    EXPECT_LT(kept.tests, 4);
    EXPECT_EQ(kept.order, names.mid(0, kept.order.size()));
    EXPECT_EQ(strayFiles(report), QStringList());
}

// File names are bytes; a directory whose name the locale cannot decode is no test case that
// a runner can be given, so it is reported instead of silently left out.
TEST_F(ReportFaults, AnUndecodableTestCaseDirectoryIsReportedNotSkipped)
{
    testCase(QStringLiteral("tst_ok"), passingScript);
    const QByteArray undecodable = QFile::encodeName(path(QStringLiteral("suite"))) + "/tst_caf\xe9";
    ASSERT_EQ(::mkdir(undecodable.constData(), 0755), 0);
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));

    const ProcessRun run = runSuite({"--reportgen", "junit," + path("r.xml"), "--exitCodeOnFail", "5"});
    // QTemporaryDir cannot see it either.
    ::rmdir(undecodable.constData());
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[1/2] tst_ok PASS"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("[2/2] tst_caf\\xE9 ERROR"))) << run.err.toStdString();

    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    ASSERT_EQ(junit.error, QString());
    EXPECT_EQ(junit.tests, 2);
    EXPECT_EQ(junit.errors, 1);
    const JUnitCase bad = junit.cases.value(QStringLiteral("tst_caf\\xE9"));
    EXPECT_EQ(bad.outcome, QStringLiteral("error"));
    EXPECT_EQ(bad.message, QStringLiteral("Test case directory name is not valid UTF-8"));
    EXPECT_TRUE(bad.text.contains(QLatin1String("Rename the directory"))) << bad.text.toStdString();
}

// Each test case of a suite with a broken suite.conf fails; its report says why.
TEST_F(ReportFaults, SuiteConfErrorsAreTheCauseInEveryTestCaseReport)
{
    write(QStringLiteral("suite/suite.conf"), "LANGUAGE=JavaScript\nWRAPERS=Qt\n");
    testCase(QStringLiteral("tst_a"), passingScript);
    testCase(QStringLiteral("tst_b"), passingScript);
    const QString problem = path(QStringLiteral("suite/suite.conf")) + QStringLiteral(":2: unknown key WRAPERS");

    const ProcessRun run = runSuite(
        {"--reportgen", "junit," + path("r.xml"), "--reportgen", "json," + path("r.json"), "--exitCodeOnFail", "4"});
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    const QJsonObject report = readJsonReport(path(QStringLiteral("r.json")));
    const JUnitReport junit = readJUnitReport(path(QStringLiteral("r.xml")));
    for (const char *testCaseName : {"tst_a", "tst_b"}) {
        const QString name = QString::fromLatin1(testCaseName);
        const QList<QJsonObject> runs = jsonTestCaseRuns(report, name);
        ASSERT_EQ(runs.size(), 1) << name.toStdString();
        const QStringList lines = resultLines(runs.at(0));
        EXPECT_TRUE(lines.contains(QStringLiteral("fatal|Errors in suite.conf|") + problem)) << joined(lines);
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String("wrote no report"))) << joined(lines);
        EXPECT_EQ(junit.cases.value(name).message, QStringLiteral("Errors in suite.conf"));
        EXPECT_TRUE(junit.cases.value(name).text.contains(problem)) << junit.cases.value(name).text.toStdString();
    }
}

// The processor time a process has used so far, in seconds (user and system).
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (comm) state ppid ...": utime and stime are the 14th and 15th fields.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// A script that never comes back to the event loop is stopped by a console signal all the
// same: the report is written and the run ends with the interruption's exit code.
struct InterruptCase
{
    const char *name;
    int signalNumber;
};

class ReportInterrupt : public ReportFaults, public ::testing::WithParamInterface<InterruptCase>
{
};

TEST_P(ReportInterrupt, EndlessScriptLoopIsInterruptedAndReported)
{
    testCase(QStringLiteral("tst_loop"), QStringLiteral("function main() {\n"
                                                        "    test.log(\"looping\");\n"
                                                        "    for (;;) {\n"
                                                        "    }\n"
                                                        "}\n"));
    const QString report = path(QStringLiteral("r.json"));
    LimitedProcess process;
    // The terminal report shows each entry as it is made: "looping" means the loop runs.
    startRunner(process, serverOptions() + QStringList{"--testcase", path("suite/tst_loop"), "--reportgen", "stdout",
                                                       "--reportgen", "json," + report});
    QByteArray out;
    const bool looping = waitUntil(
        [&] {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
            return out.contains("looping") || process.state() == QProcess::NotRunning;
        },
        kEventLimitMs);
    ASSERT_TRUE(looping && out.contains("looping")) << out.toStdString();
    ASSERT_EQ(::kill(pid_t(process.processId()), GetParam().signalNumber), 0);
    const ProcessRun run = finishProcess(process, kEventLimitMs);

    // -42004 as an exit status.
    EXPECT_EQ(run.exitCode, 236) << run.err.toStdString();
    const QList<QJsonObject> runs = jsonTestCaseRuns(readJsonReport(report), QStringLiteral("tst_loop"));
    ASSERT_EQ(runs.size(), 1);
    const QStringList lines = resultLines(runs.at(0));
    EXPECT_TRUE(lines.contains(QStringLiteral("log|looping|"))) << joined(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("error|Script interrupted: pravikrunner was asked to stop|")))
        << joined(lines);
    EXPECT_EQ(lines.value(lines.size() - 1),
              QStringLiteral("fatal|Test run interrupted|pravikrunner was asked to stop (SIGTERM, SIGINT or SIGHUP)."))
        << joined(lines);
}

// names.js runs in an engine of its own before the script: one that loops is stopped by the
// signal at once, not by its own time limit.
TEST_P(ReportInterrupt, ALoopingNamesJsIsInterruptedAtOnce)
{
    write(QStringLiteral("suite/shared/scripts/names.js"), "var a = {type: \"A\"};\nfor (;;) {\n}\n");
    testCase(QStringLiteral("tst_names"), passingScript);
    const QString report = path(QStringLiteral("r.json"));
    LimitedProcess process;
    startRunner(process, serverOptions() + QStringList{"--testcase", path("suite/tst_names"), "--reportgen", "stdout",
                                                       "--reportgen", "json," + report});
    // names.js prints nothing; its loop shows as the CPU time it burns. A whole test case
    // takes a few hundredths of a second; half a second is the loop at work, well before its
    // 10 s limit.
    const bool looping = waitUntil(
        [&] { return cpuSeconds(process.processId()) >= 0.5 || process.state() == QProcess::NotRunning; },
        kEventLimitMs);
    ASSERT_TRUE(looping && process.state() == QProcess::Running) << process.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(process.processId()), GetParam().signalNumber), 0);
    const ProcessRun run = finishProcess(process, kEventLimitMs);

    EXPECT_EQ(run.exitCode, 236) << run.err.toStdString();
    const QList<QJsonObject> runs = jsonTestCaseRuns(readJsonReport(report), QStringLiteral("tst_names"));
    ASSERT_EQ(runs.size(), 1);
    const QStringList lines = resultLines(runs.at(0));
    EXPECT_TRUE(lines.contains(QStringLiteral("error|The suite's names.js could not be loaded|%1: loading was interrupted")
                                   .arg(path(QStringLiteral("suite/shared/scripts/names.js")))))
        << joined(lines);
    EXPECT_EQ(lines.value(lines.size() - 1),
              QStringLiteral("fatal|Test run interrupted|pravikrunner was asked to stop (SIGTERM, SIGINT or SIGHUP)."))
        << joined(lines);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReportInterrupt,
                         ::testing::Values(InterruptCase{"Terminate", SIGTERM}, InterruptCase{"Interrupt", SIGINT}),
                         [](const ::testing::TestParamInfo<InterruptCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace Pravik::Testing
