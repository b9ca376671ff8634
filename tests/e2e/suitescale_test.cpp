// Large suites end to end: the real pravikrunner with --jobs and --shard, one private server
// (--local) for every job, fakeaut as each test case's AUT, and --merge-reports on the
// shards' reports. What a user sees is checked: reports, exit codes, and what is left on the
// machine afterwards.

#include "reportfiles.h"

#include "support/runnerprocess.h"
#include "support/testfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

// Bounds each whole pravikrunner process in this file, suite runs and merges alike.
constexpr int kRunLimitMs = 300000; // a safety net only

// Each test gets a folder with a suite of fakeaut test cases, its own settings and its own TMPDIR,
// so that anything left behind can be looked for there.
class SuiteScaleRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("settings/ver1"))));
        // tmp becomes TMPDIR for every process, which lets LongRunLeavesNothingBehind see whether
        // temporary files were removed.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tmp"))));
        // This suite.conf gives fakeaut no arguments of its own.
        ASSERT_TRUE(writeTestFile(path(QStringLiteral("suite/suite.conf")),
                                  QStringLiteral("AUT=%1\nLANGUAGE=JavaScript\nWRAPPERS=Qt\nIMPLICITAUTSTART=true\n")
                                      .arg(QStringLiteral(FAKEAUT_PATH))
                                      .toUtf8()));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Test cases tst_00.. that pass, but every third fails.
    void generate(int count) const
    {
        // Names are zero-padded to at least two digits, tst_00 upwards. i % 3 == 2 fails, so
        // generate(6) makes tst_02 and tst_05 fail, which matches the two JUnit failures expected
        // below.
        for (int i = 0; i < count; ++i) {
            const QString check = i % 3 == 2 ? QStringLiteral("test.compare(1, 2, \"one is two\");")
                                             : QStringLiteral("test.verify(currentApplicationContext().isRunning, \"runs\");");
            ASSERT_TRUE(writeTestFile(path(QStringLiteral("suite/tst_%1/test.js").arg(i, 2, 10, QLatin1Char('0'))),
                                      QStringLiteral("function main() {\n    %1\n}\n").arg(check).toUtf8()));
        }
    }

    // Every pravikrunner call here gets the scratch settings, the private TMPDIR and the offscreen
    // Qt platform, and the call blocks until the process ends.
    ProcessRun runner(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = runnerEnvironment();
        env.insert(QStringLiteral("PRAVIK_USER_SETTINGS_DIR"), path(QStringLiteral("settings")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH), arguments);
        return finishProcess(process, kRunLimitMs);
    }
    ProcessRun suite(const QString &report, const QStringList &options = {}) const
    {
        // Always --local with a JSON report under the given name in m_dir. The caller's options
        // come after these.
        return runner(QStringList{"--testsuite", "suite", "--local", "--reportgen", "json," + path(report)} + options);
    }

    // Each test case run as "name status: type|message|detail ...", in report order.
    QStringList outline(const QString &report) const
    {
        // Report order is kept, so two outlines are equal only when names, statuses, result lines
        // and order all match. For example, a line reads "tst_02 failed: fail|Comparison: one is
        // two|...".
        QStringList lines;
        for (const QJsonValue &value : readJsonReport(path(report)).value(QStringLiteral("testCases")).toArray()) {
            const QJsonObject testCase = value.toObject();
            lines << testCase.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                         + testCase.value(QStringLiteral("status")).toString() + QStringLiteral(": ")
                         + resultLines(testCase).join(QStringLiteral(" / "));
        }
        return lines;
    }

    QTemporaryDir m_dir;
};

// The serial run's outline is the reference. Two jobs, and then three shards merged, must both
// give the same outline; where --exitCodeOnFail 5 is set they must give the same exit code too.
TEST_F(SuiteScaleRun, TwoJobsAndThreeMergedShardsGiveTheReportOfASerialRun)
{
    generate(6);
    const ProcessRun serial = suite(QStringLiteral("serial.json"), {"--exitCodeOnFail", "5"});
    EXPECT_EQ(serial.exitCode, 5) << serial.err.toStdString();
    const QStringList expected = outline(QStringLiteral("serial.json"));
    ASSERT_EQ(expected.size(), 6) << serial.err.toStdString();

    const ProcessRun parallel = suite(QStringLiteral("parallel.json"), {"--jobs", "2", "--exitCodeOnFail", "5"});
    EXPECT_EQ(parallel.exitCode, 5) << parallel.err.toStdString();
    EXPECT_EQ(outline(QStringLiteral("parallel.json")), expected) << parallel.err.toStdString();

    QStringList shards;
    for (int shard = 1; shard <= 3; ++shard) {
        const QString report = QStringLiteral("shard%1.json").arg(shard);
        // Shards run without --exitCodeOnFail, so each exits 0 despite failures. Each "N/3" shard
        // must report taking 2 of the 6 test cases.
        const ProcessRun run = suite(report, {"--shard", QStringLiteral("%1/3").arg(shard)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Shard %1/3: 2 of 6 test cases").arg(shard))) << run.err.toStdString();
        shards << path(report);
    }
    // The shard report paths come last, after every option. The merge alone applies
    // --exitCodeOnFail 5 to the failures it reads.
    const ProcessRun merge = runner(QStringList{"--merge-reports", "--exitCodeOnFail", "5", "--reportgen",
                                                "json," + path("merged.json"), "--reportgen", "junit," + path("merged.xml")}
                                    + shards);
    EXPECT_EQ(merge.exitCode, 5) << merge.err.toStdString();
    EXPECT_EQ(outline(QStringLiteral("merged.json")), expected);
    const JUnitReport junit = readJUnitReport(path(QStringLiteral("merged.xml")));
    EXPECT_EQ(junit.tests, 6) << junit.error.toStdString();
    EXPECT_EQ(junit.failures, 2);
}

TEST_F(SuiteScaleRun, MergeRefusesReportsOfAnotherSuite)
{
    generate(1);
    ASSERT_EQ(suite(QStringLiteral("one.json")).exitCode, 0);
    // After the rename, the second run reads the same test cases as a suite named "other". Merging
    // must then fail with 255, name both files, and write no JUnit report.
    ASSERT_TRUE(QDir(m_dir.path()).rename(QStringLiteral("suite"), QStringLiteral("other")));
    ASSERT_EQ(runner({"--testsuite", "other", "--local", "--reportgen", "json," + path("two.json")}).exitCode, 0);
    const ProcessRun merge =
        runner({"--merge-reports", "--reportgen", "junit," + path("m.xml"), path("one.json"), path("two.json")});
    EXPECT_EQ(merge.exitCode, 255);
    EXPECT_EQ(merge.err.trimmed(), QStringLiteral("pravikrunner: Cannot merge reports of different suites: %1 is a "
                                                  "report of suite \"suite\", %2 of suite \"other\"")
                                       .arg(path("one.json"), path("two.json")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("m.xml"))));
}

// A device or a pipe has no size to check first; it is read no further than a file may be.
TEST_F(SuiteScaleRun, MergeReadsADeviceNoFurtherThanTheLargestReport)
{
    // /dev/zero has no end, so only the merge's read limit stops it. The merge must refuse the
    // device and write no report.
    const ProcessRun merge = runner({"--merge-reports", "--reportgen", "junit," + path("m.xml"), "/dev/zero"});
    EXPECT_EQ(merge.exitCode, 255);
    EXPECT_EQ(merge.err.trimmed(), QStringLiteral("pravikrunner: /dev/zero: larger than 536870912 bytes; not a report"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("m.xml"))));
}

// The processes of a run are gone when it ends, its temporary files too, and the settings are
// as they were. (The suite runner's own descriptors are checked where it runs in-process, in
// the testlib tests.)
TEST_F(SuiteScaleRun, LongRunLeavesNothingBehind)
{
    // Pairs each settings file's path with the hex SHA-1 of its content, sorted. Any changed,
    // added or removed file alters the list; a file that cannot be read shows as "unreadable".
    const auto settingsState = [this] {
        QStringList state;
        QDirIterator files(path(QStringLiteral("settings")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            state << file.fileName() + QLatin1Char(' ')
                         + QString::fromLatin1(file.open(QIODevice::ReadOnly)
                                                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                                                   : QByteArray("unreadable"));
        }
        state.sort();
        return state;
    };
    // Every process whose command line or environment names this test's folder: runners,
    // server, AUTs (they inherit TMPDIR). Other tests' fake AUTs may run at the same time.
    const auto ours = [this] {
        const QByteArray folder = m_dir.path().toLocal8Bit();
        QStringList found;
        // A /proc entry whose cmdline cannot be opened is skipped, and an unreadable environ
        // counts as empty. Each hit is the pid and its command line, with NUL separators turned
        // into spaces for a readable failure message.
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = cmdline.readAll();
            const QByteArray environment = environ.open(QIODevice::ReadOnly) ? environ.readAll() : QByteArray();
            if (text.contains(folder) || environment.contains(folder))
                found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(text).replace(QLatin1Char('\0'), QLatin1Char(' '));
        }
        return found;
    };
    // ResponseTimeout=20 is written before settingsBefore is taken, so it is part of the state the
    // run must leave unchanged.
    ASSERT_TRUE(writeTestFile(path(QStringLiteral("settings/ver1/server.ini")), "[General]\nResponseTimeout=20\n"));
    generate(16);
    const QStringList settingsBefore = settingsState();

    const ProcessRun run = suite(QStringLiteral("long.json"), {"--jobs", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(outline(QStringLiteral("long.json")).size(), 16) << run.err.toStdString();
    // Checked right after the runner returned: no runner, server or AUT naming this folder may
    // still be running.
    EXPECT_EQ(ours(), QStringList());
    // tmp must be empty, hidden entries included.
    EXPECT_EQ(QDir(path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    EXPECT_EQ(settingsState(), settingsBefore);
}

} // namespace
} // namespace Pravik::Testing
