#pragma once

// A test case run inside the test program: a suite folder with one test case whose test.js
// the test writes, a relay server, fake AUTs, and a runner whose snooze() hands control to the
// test while the script waits at a known line. The process exit of the fatal paths is
// recorded instead of taken, and Qt messages are kept for logged() instead of printed.

#include "runner/processexit.h"
#include "runner/runner.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"

#include "relayserverfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Pravik::Testing {

class ScriptedRunner : public Runner
{
public:
    ScriptedRunner(const QStringList &reportGenerators, bool debug, const ProcessSettings &process)
        : Runner(reportGenerators, QString(), {}, {}, debug, process)
    {
    }
    void snooze(double seconds) override
    {
        if (onSnooze)
            onSnooze(seconds);
        else
            Runner::snooze(seconds);
    }
    std::function<void(double)> onSnooze;
};

class ScriptRunFixture : public RelayServerFixture
{
protected:
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_previousExit = ProcessExit::replace([this](int code) { exitCodes.push_back(code); });
        captureMessages();
        m_savedTestCaseName = TestSettingsType::s_testCaseName;
        TestSettingsType::s_testCaseName.clear();
        m_previousDirectory = QDir::currentPath();
        m_caseDirectory = m_dir.filePath(QStringLiteral("suite/tst_case"));
        ASSERT_TRUE(QDir().mkpath(m_caseDirectory));
        ASSERT_TRUE(QDir::setCurrent(m_caseDirectory));
        m_reportPath = m_dir.filePath(QStringLiteral("report.json"));
    }

    void destroyRunner() override
    {
        m_runner.reset();
        QDir::setCurrent(m_previousDirectory);
        TestSettingsType::s_testCaseName = m_savedTestCaseName;
        ProcessExit::replace(m_previousExit);
    }

    // Writes test.js and makes the runner that runs it, reporting as json to reportPath().
    ScriptedRunner *makeRunner(const QString &script, bool debug = false)
    {
        const QString path = QDir(m_caseDirectory).filePath(QStringLiteral("test.js"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        m_runner = std::make_unique<ScriptedRunner>(QStringList{QStringLiteral("json,") + m_reportPath}, debug,
                                                    processSettings());
        m_runner->configuration().testCaseScript = QFileInfo(path);
        return m_runner.get();
    }

    using RelayServerFixture::addAut;
    FakeAut *addAut(const QString &name) { return addAut(*m_runner, name); }

    // exec() with a safety net against a hang; 99 when the net caught it.
    int runExec()
    {
        QTimer safetyNet;
        safetyNet.setSingleShot(true);
        QObject::connect(&safetyNet, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        safetyNet.start(60000);
        return m_runner->exec();
    }

    // The entries of the written report's test case.
    std::vector<ResultEntry> reportEntries() const
    {
        TestResult merged;
        QString error;
        EXPECT_TRUE(merged.mergeJsonReportFile(m_reportPath, &error)) << qPrintable(error);
        if (merged.record().testCases.empty())
            return {};
        return merged.record().testCases.front().entries;
    }

    static const ResultEntry *findEntry(const std::vector<ResultEntry> &entries, const QString &message)
    {
        for (const ResultEntry &entry : entries) {
            if (entry.message == message)
                return &entry;
        }
        return nullptr;
    }

    QString caseDirectory() const { return m_caseDirectory; }
    QString scriptPath() const { return QDir(m_caseDirectory).filePath(QStringLiteral("test.js")); }
    QString reportPath() const { return m_reportPath; }
    ServerThread *server() const { return m_server.get(); }

    std::vector<int> exitCodes;

private:
    ProcessExit::Function m_previousExit;
    QString m_savedTestCaseName;
    QString m_previousDirectory;
    QString m_caseDirectory;
    QString m_reportPath;
    std::unique_ptr<ScriptedRunner> m_runner;
};

} // namespace Pravik::Testing
