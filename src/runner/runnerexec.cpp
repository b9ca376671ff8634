// Running one test case: its script, and the end of the test case with its report.

#include "runner/eventloopquit.h"
#include "runner/runner.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scripttestcase.h"
#include "interpreter/testdata.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/objectmap.h"
#include "runner/console.h"
#include "runner/runnersocket.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"
#include "testlib/testsuite.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

Q_LOGGING_CATEGORY(execTrace, "pravik.runner.exec", QtWarningMsg)

namespace Pravik {

void Runner::executeTestCase()
{
    m_testRunning = true;
    const QString name = testCaseName();
    if (!m_config.aut.isEmpty()) {
        bool ok = false;
        m_lifecycle.initAUT(&ok);
    }

    if (EventRecorder *recorder = m_recording.recorder()) {
        for (const QString &testData : qAsConst(m_config.testData)) {
            recorder->addTestData(testData);
            QString error;
            if (copyTestData(testData, &error).isEmpty()) {
                std::printf("%s\n", qUtf8Printable(error));
                std::fflush(stdout);
                m_tearingDown = true;
                quitEventLoop(-1);
                return;
            }
        }
        const SharedPtr<ApplicationContext> context = m_contexts.current();
        m_objectMaps.sendNamingScheme(context);
        if (!m_config.objectMapFileName.isEmpty())
            m_objectMaps.sendObjectMap(context);
        if (context->appid >= 0) {
            recorder->setApplicationName(context->appid, m_config.aut);
            recorder->recordEvent(EventData::applicationStarted(context->appid));
            m_connections.send(context->appid, QStringLiteral("setEventRecordingEnabled"), {true});
            // This runner's own id: a suite run records in a child runner, not in itself.
            std::printf("Recording %s: use it, then close it or run \"pravikrunner-signal %lld PRAVIK_END_RECORDING\" "
                        "to end the recording.\n",
                        qUtf8Printable(m_config.aut), static_cast<long long>(QCoreApplication::applicationPid()));
            std::fflush(stdout);
        }
        return;
    }

    const QString scriptPath = m_config.testCaseScript.absoluteFilePath();
    const QDir testCaseDirectory(m_config.testCaseScript.absolutePath());
    TestResult *result = m_results.result();
    m_script.begin(std::make_unique<ScriptTestCase>(result, testCaseDirectory, facets(), m_config.scriptArguments));
    ScriptTestCase *testCase = m_script.testCase();
    QFile script(scriptPath);
    if (m_config.testCaseScript.filePath().isEmpty() || !script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (result)
            result->addResult(ResultType::Fatal, QStringLiteral("Test could not be opened"),
                                    QStringLiteral("Test '") + name + QStringLiteral("' could not be opened"),
                                    LineInfo(), QString(), -1);
    } else {
        const QString suiteConf = QDir::cleanPath(testCaseDirectory.absoluteFilePath(QStringLiteral("../suite.conf")));
        if (QFileInfo::exists(suiteConf)) {
            const TestSuite suite(QFileInfo(suiteConf).absoluteDir(), processSettings().settingsGroup);
            if (const ScriptLanguageInformation *language =
                    ScriptLanguageInformation::forLanguageName(suite.defaultLanguage()))
                m_config.recordingLanguage = language->identifier();
            TestSettingsType::initialize(currentTestResult(), suite.wrappers(), suite.testSettingsValues(),
                                         suite.passwords());
        }
        const Debugger::DbgMode mode = m_config.debugLevel > 0 ? Debugger::Debugging : Debugger::NoDebugging;
        if (testCase->load(scriptPath, mode)) {
            // The run's own event handlers ("Crash", "Timeout") pass through the object
            // model, and a script installs them before it starts its first AUT.
            m_remoteModel.install();
            if (runnerMode() != ApplicationInspectorMode && !m_config.objectMapFileName.isEmpty())
                m_objectMaps.sendObjectMap(m_contexts.current());
            const QString text = QString::fromUtf8(script.readAll());
            if (testCase->evaluate(text)) {
                m_lifecycle.startVideoCapturesOfCommandLineAuts();
                testCase->run(false);
                // A coverage report that could not be written fails the run as its report would.
                if (!m_artifacts.exportCoverage(m_results.result()))
                    m_results.setReportFailed();
            }
        }
    }
    // A script stopped by a signal may have ended before the event that reports the stop
    // reached us: the run must not pass for one that ended normally.
    if (const int code = m_interruptCode.loadAcquire())
        interrupted(code);
    finishTestCase(false);
}

void Runner::finishTestCase(bool recording)
{
    m_artifacts.stopScreenRecordings(QStringLiteral("Video capture terminated by test end"));
    TestResult *result = m_results.result();
    m_artifacts.settleVideos(result, m_results.hasFailures());
    m_artifacts.settleTrace(result, m_results.hasFailures());
    if (result)
        result->completed();

    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    m_endingAuts = true;
    for (const SharedPtr<ApplicationContext> &context : contexts)
        m_connections.call(QStringLiteral("killProcesses"), {context->appid});
    m_endingAuts = false;

    if (!recording)
        m_objectMaps.saveObjectMap();

    if (!m_config.aut.isEmpty() && m_contexts.main()->appid >= 0)
        m_connections.send(m_contexts.main()->appid, QStringLiteral("testDataCleanup"), {});

    // The script is done: nothing of it runs any more once its test case is deleted.
    m_script.end();
    m_testRunning = false;
    if (!m_results.result())
        return;
    m_results.release();
    if (recording)
        return;
    // A run that a fatal condition ended already keeps the exit code it was given.
    if (m_tearingDown)
        return;
    m_tearingDown = true;
    if (!m_config.aut.isEmpty())
        QTimer::singleShot(500, QCoreApplication::instance(), &QCoreApplication::quit);
    else
        quitEventLoop(0);
}

bool Runner::reportNotRun(const QString &message, const QString &detail)
{
    if (!m_results.result() && !m_results.open(testCaseName(), m_config.reportGenerators)) {
        m_results.setReportFailed();
        return false;
    }
    TestResult *result = m_results.result();
    result->addResult(ResultType::Fatal, message, detail, LineInfo(), QString(), -1);
    result->addResult(ResultType::EndOfTest, QStringLiteral("End of test"), QStringLiteral("Giving up after error"),
                      LineInfo(), QString(), -1);
    m_tearingDown = true;
    m_results.release();
    return !m_results.reportFailed();
}

} // namespace Pravik
