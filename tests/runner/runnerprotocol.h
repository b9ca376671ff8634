#pragma once

// The runner against a scripted peer that plays the server and the AUTs on the real wire
// protocol. The user settings live in a temporary directory, the process exit of the fatal
// path is recorded instead of taken, and the runner's statics are put back after each test.

#include "ipc/ipc.h"
#include "runner/processexit.h"
#include "runner/runner.h"
#include "runner/runnersocket.h"
#include "testlib/testreportgenerator.h"
#include "testlib/testsettingstype.h"

#include "support/scopedapplication.h"
#include "support/scopedenvironment.h"
#include "support/scriptedserver.h"
#include "support/serverthread.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace Pravik::Testing {

// What the scripted AUTs answer: each registers as soon as the server has been asked to start
// or attach it (before the answer, so that the runner must hold the registration), and answers
// the questions about itself.
struct ScriptedAut
{
    static constexpr qint64 kStartTime = 1767225600000; // 2026-01-01T00:00:00Z

    static int pid(int appid) { return 4000 + appid; }
    static QStringList arguments() { return {QStringLiteral("addressbook"), QStringLiteral("--lang"), QStringLiteral("de")}; }

    // Registers and answers as an AUT, else the server's defaults.
    static Answer answer(ScriptedServer &server, const Received &call)
    {
        if (call.to == -1 && (call.name == QLatin1String("run") || call.name == QLatin1String("attach"))) {
            server.push(call.connection, call.connection, QStringLiteral("applicationRegistered"),
                        {QStringLiteral("addressbook"), call.connection});
            return Answer::with(call.connection);
        }
        if (call.to == -1 && call.name == QLatin1String("waitForClient")) {
            const int appid = call.args.value(0).toInt();
            server.push(call.connection, appid, QStringLiteral("applicationRegistered"),
                        {QStringLiteral("selfstarted"), appid});
            return Answer::with(appid);
        }
        if (call.to > 0 && call.name == QLatin1String("getPID"))
            return Answer::with(pid(call.to));
        if (call.to > 0 && call.name == QLatin1String("autInfo")) {
            if (call.args.value(0).toString() == QLatin1String("startTime"))
                return Answer::with(kStartTime);
            if (call.args.value(0).toString() == QLatin1String("arguments"))
                return Answer::with(arguments());
        }
        return ScriptedServer::defaultAnswer(call);
    }
};

// Keeps the entries of the last test case each time the result writes its reports (only the
// final write with finalOnly).
class CapturingGenerator : public TestReportGenerator
{
public:
    CapturingGenerator(std::vector<ResultEntry> *entries, bool finalOnly)
        : m_entries(entries)
        , m_finalOnly(finalOnly)
    {
    }
    QString name() const override { return QStringLiteral("capture"); }
    bool writeReport(const TestRunRecord &run, bool final, FileReplacement::Flush, QString *) override
    {
        if ((final || !m_finalOnly) && !run.testCases.empty())
            *m_entries = run.testCases.back().entries;
        return true;
    }

private:
    std::vector<ResultEntry> *m_entries;
    bool m_finalOnly;
};

class RunnerProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_application.emplace("runner_tests");
        ASSERT_TRUE(m_dir.isValid());
        m_settingsDir = std::make_unique<ScopedEnvironment>("PRAVIK_USER_SETTINGS_DIR", m_dir.path().toLocal8Bit());
        m_savedTestCaseName = TestSettingsType::s_testCaseName;
        m_server.setCallScript(&ScriptedAut::answer);
        ASSERT_TRUE(m_server.startServer());
        m_previousExit = ProcessExit::replace([this](int code) { m_exitCodes.push_back(code); });
    }

    void TearDown() override
    {
        m_runner.reset();
        ProcessExit::replace(m_previousExit);
        TestSettingsType::s_testCaseName = m_savedTestCaseName;
        m_server.stop();
        m_application.reset();
    }

    // What the entry would hand a runner of this test: the scripted server's address.
    ProcessSettings processSettings() const
    {
        ProcessSettings process;
        process.serverHost = QStringLiteral("127.0.0.1");
        process.serverPort = m_server.port();
        return process;
    }

    Runner &makeRunner(RunnerMode mode = EmbeddedMode) { return makeRunner(mode, processSettings()); }
    Runner &makeRunner(RunnerMode mode, const ProcessSettings &process)
    {
        m_runner = std::make_unique<Runner>(mode, process);
        return *m_runner;
    }

    // A listed, set-up context on a connection of its own, without the start flow.
    SharedPtr<ApplicationContext> addContext(const QString &name)
    {
        QString error;
        RunnerSocket *connection = m_runner->connections().connectToServer(QStringLiteral("127.0.0.1"), m_server.port(), &error);
        EXPECT_TRUE(connection) << qPrintable(error);
        if (!connection)
            return ApplicationContext::empty();
        SharedPtr<ApplicationContext> context(new ApplicationContext(connection->ipc()->appId(), name));
        context->socket = connection;
        context->pid = ScriptedAut::pid(context->appid);
        context->initialized = true;
        m_runner->contexts().add(context);
        return context;
    }

    std::optional<ScopedApplication> m_application;
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnvironment> m_settingsDir;
    QString m_savedTestCaseName;
    ScriptedServer m_server;
    std::unique_ptr<Runner> m_runner;
    ProcessExit::Function m_previousExit;
    std::vector<int> m_exitCodes;
};

} // namespace Pravik::Testing
