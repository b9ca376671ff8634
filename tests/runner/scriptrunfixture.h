#pragma once

// A test case run inside the test program: a suite folder with one test case whose test.js
// the test writes, a relay server, fake AUTs, and a runner whose snooze() hands control to the
// test while the script waits at a known line. The process exit of the fatal paths is
// recorded instead of taken, and Qt messages are kept instead of printed.

#include "runner/processexit.h"
#include "runner/runner.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"

#include "runnerpeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Pravik::Testing {

class ScriptedRunner : public Runner
{
public:
    explicit ScriptedRunner(const QStringList &reportGenerators, bool debug = false)
        : Runner(reportGenerators, QString(), {}, {}, debug)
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

class ScriptRunFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
        ASSERT_TRUE(m_dir.isValid());
        m_server = startRelayServer(m_dir);
        ASSERT_TRUE(m_server);
        m_previousExit = ProcessExit::replace([this](int code) { exitCodes.push_back(code); });
        {
            QMutexLocker lock(&messageMutex());
            messages().clear();
        }
        m_previousHandler = qInstallMessageHandler(keepMessage);
        m_savedTestCaseName = TestSettingsType::s_testCaseName;
        TestSettingsType::s_testCaseName.clear();
        m_previousDirectory = QDir::currentPath();
        m_caseDirectory = m_dir.filePath(QStringLiteral("suite/tst_case"));
        ASSERT_TRUE(QDir().mkpath(m_caseDirectory));
        ASSERT_TRUE(QDir::setCurrent(m_caseDirectory));
        m_reportPath = m_dir.filePath(QStringLiteral("report.json"));
    }

    void TearDown() override
    {
        m_auts.clear();
        m_runner.reset();
        QDir::setCurrent(m_previousDirectory);
        TestSettingsType::s_testCaseName = m_savedTestCaseName;
        qInstallMessageHandler(m_previousHandler);
        ProcessExit::replace(m_previousExit);
        if (m_server)
            m_server->stop();
        m_server.reset();
        Runner::setServerPort(0);
        Runner::setServerHost(QString());
        m_application.reset();
    }

    // Writes test.js and makes the runner that runs it, reporting as json to reportPath().
    ScriptedRunner *makeRunner(const QString &script, bool debug = false)
    {
        const QString path = QDir(m_caseDirectory).filePath(QStringLiteral("test.js"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        m_runner = std::make_unique<ScriptedRunner>(QStringList{QStringLiteral("json,") + m_reportPath}, debug);
        m_runner->setTestCaseScriptFileInfo(QFileInfo(path));
        return m_runner.get();
    }

    FakeAut *addAut(const QString &name)
    {
        std::unique_ptr<FakeAut> aut = addFakeAut(m_runner.get(), m_server->port(), name);
        if (!aut)
            return nullptr;
        m_auts.push_back(std::move(aut));
        return m_auts.back().get();
    }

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

    static bool logged(const QString &text)
    {
        QMutexLocker lock(&messageMutex());
        return messages().contains(text);
    }

    QString caseDirectory() const { return m_caseDirectory; }
    QString scriptPath() const { return QDir(m_caseDirectory).filePath(QStringLiteral("test.js")); }
    QString reportPath() const { return m_reportPath; }
    ServerThread *server() const { return m_server.get(); }

    std::vector<int> exitCodes;

private:
    static QMutex &messageMutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&messageMutex());
        messages() << message;
    }

    int m_argc = 1;
    char m_name[16] = "runner_tests";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
    QTemporaryDir m_dir;
    std::unique_ptr<ServerThread> m_server;
    ProcessExit::Function m_previousExit;
    QtMessageHandler m_previousHandler = nullptr;
    QString m_savedTestCaseName;
    QString m_previousDirectory;
    QString m_caseDirectory;
    QString m_reportPath;
    std::unique_ptr<ScriptedRunner> m_runner;
    std::vector<std::unique_ptr<FakeAut>> m_auts;
};

} // namespace Pravik::Testing
