#pragma once

// The fixture of suite runs against fakerunner, a stand-in for the pravikrunner of each test
// case that does what the fake.txt of its test case directory says (see
// tests/support/fakerunner.cpp).

#include "scheduler/suitescheduler.h"
#include "testlib/testsuite.h"

#include "testlib/jsonreportgenerator.h"
#include "testlib/testresult.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {

class SuiteRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        write(QStringLiteral("suite.conf"), "AUT=app\n");
        m_settings.runnerProgram = QStringLiteral(FAKERUNNER_PATH);
        m_settings.killGracePeriodMs = 200;
        m_settings.progressOutput = [this](const QString &line) { m_progress << line; };
    }

    void write(const QString &path, const QByteArray &content) const
    {
        const QString full = m_dir.filePath(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A test case whose runner does the given actions, one per run.
    void testCase(const QString &name, const QByteArray &actions, const QByteArray &tags = QByteArray()) const
    {
        write(name + QStringLiteral("/fake.txt"), actions);
        if (!tags.isEmpty())
            write(name + QStringLiteral("/config.xml"),
                  "<testconfig version=\"1.0\"><tags><tag>" + tags + "</tag></tags></testconfig>");
    }
    // The argument lists of every run of a test case.
    QList<QStringList> runs(const QString &name) const
    {
        QList<QStringList> lines;
        QFile file(m_dir.filePath(name + QStringLiteral("/runs.log")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    lines << QString::fromLocal8Bit(line).split(QLatin1Char('\t'));
            }
        }
        return lines;
    }

    std::unique_ptr<TestSuite> suite()
    {
        return std::make_unique<TestSuite>(QDir(m_dir.path()));
    }

    // A run with m_settings and the given limits.
    SuiteRunStatus run(const TestSuite &suite, TestResult *result, unsigned timeout = 0, bool abortOnFail = false,
                       unsigned retry = 0, quint32 seed = 0, const QStringList &testCases = {})
    {
        SuiteRunSettings settings = m_settings;
        settings.timeoutSeconds = timeout;
        settings.abortOnFail = abortOnFail;
        settings.retry = retry;
        settings.randomSeed = seed;
        settings.testCases = testCases;
        return runSuite(suite, settings, result);
    }

    // "name STATUS" of each progress line, without its position and time.
    QStringList progressStatuses() const
    {
        static const QRegularExpression line(QStringLiteral("^\\[\\d+/\\d+\\] (\\S+) ([A-Z]+) \\d+\\.\\d\\d s"));
        QStringList statuses;
        for (const QString &text : m_progress) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                statuses << match.captured(1) + QLatin1Char(' ') + match.captured(2);
        }
        return statuses;
    }

    static QStringList names(const TestResult &result)
    {
        QStringList list;
        for (const TestCaseRecord &record : result.record().testCases)
            list << record.name;
        return list;
    }

    QTemporaryDir m_dir;
    // The fakerunner, a short grace period and progress lines into m_progress.
    SuiteRunSettings m_settings;
    QStringList m_progress;
};

// The json report of a run without its times, which differ from one run to the next.
inline QByteArray timeless(TestRunRecord run)
{
    const QDateTime fixed = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    run.startTime = fixed;
    run.endTime = fixed;
    for (TestCaseRecord &testCase : run.testCases) {
        testCase.startTime = fixed;
        testCase.endTime = fixed;
        for (ResultEntry &entry : testCase.entries)
            entry.time = fixed;
    }
    return JsonReportGenerator::toJson(run, TestType::TestSuite);
}

} // namespace Pravik
