// AUTs that exit or crash, and the recorded script written once the last AUT of a
// recording is gone.

#include "runner/eventloopquit.h"
#include "runner/runner.h"

#include "interpreter/eventrecorder.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "ipc/ipc.h"
#include "objectmodel/inspector.h"
#include "runner/processexit.h"
#include "runner/runnersocket.h"
#include "testlib/testresult.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(recordTrace, "pravik.runner.record", QtWarningMsg)

bool writeUtf8(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

} // namespace

void Runner::peerConnectionClosed(const AutAddress &address, RunnerSocket *socket, bool aboutToExit)
{
    const SharedPtr<ApplicationContext> context = findApplicationContext(address.appid);
    // While the AUT waits for "exitDone" it still answers, so its video ends with its last
    // frames instead of a stop that nobody confirms.
    if (aboutToExit && scriptTestCaseRunning())
        m_artifacts.stopVideoCapture(context, QStringLiteral("Video capture terminated by AUT termination"),
                         scriptErrorCallStack());
    if (aboutToExit)
        m_connections.send(address.appid, QStringLiteral("exitDone"), {});

    if (context->socket)
        m_connections.broadcast(QStringLiteral("log"), {context->socket->ipc()->appId(),
                                          QStringLiteral("<b>Exiting application</b>&nbsp;'") + context->name
                                              + QStringLiteral("'...")});

    if (scriptTestCaseRunning())
        m_artifacts.stopVideoCapture(context, QStringLiteral("Video capture terminated by AUT termination"),
                         scriptErrorCallStack(), !aboutToExit);

    if (m_config.ideMode && aboutToExit && m_runnerMode == TestCaseMode) {
        std::printf("application exited: %s:%u %d\n", qUtf8Printable(address.host), unsigned(address.port),
                    address.appid);
        std::fflush(stdout);
    }

    removeApplicationContext(address.appid);
    finalizeConnectionClosed(address);

    // The server connection may serve the AUT as well; it stays, or the whole run would end.
    if (aboutToExit || !socket || socket == m_connections.serverSocket())
        return;
    if (m_eventRecorder) {
        // A recording keeps the connection a little longer, for the AUT's last events.
        QPointer<RunnerSocket> later(socket);
        QTimer::singleShot(autPmTimeout(), this, [later] {
            if (later)
                later->close();
        });
    } else {
        socket->close();
    }
}

void Runner::appCrashed(const AutAddress &address, const QString &crashText)
{
    if (m_mode && m_mode->applicationCrashed(address, crashText))
        return;
    if (!m_results.result())
        return;
    if (address.appid >= 0) {
        if (m_crashedAppIds.contains(address.appid))
            return;
        m_crashedAppIds.insert(address.appid);
    }
    const SharedPtr<ApplicationContext> context = findApplicationContext(address.appid);
    const bool scriptRuns = scriptTestCaseRunning();
    if (context->appid != -1 && scriptRuns)
        m_artifacts.stopVideoCapture(context, QStringLiteral("Video capture terminated by AUT crash"), scriptErrorCallStack(),
                         true);

    if (!m_crashHandler.isEmpty() && scriptRuns) {
        Interpreter *interpreter = m_scriptTestCase->interpreter();
        if (interpreter->callFunction(m_crashHandler, ObjectList())) {
            // The handler stands in for the report entry, not for the AUT: a dead AUT that
            // stayed listed would look running to the script and take its requests.
            forgetCrashedAut(context, address);
            return;
        }
        // The report must show why the run ended although the process ends with 0.
        interpreter->reportError();
        m_artifacts.stopScreenRecordings(QStringLiteral("Video capture terminated by a script error in crash handler"),
                             interpreter->errorCallStack());
        m_results.result()->completed();
        m_results.release();
        // Dropped, not deleted: the script that waits for us is still on the stack, and the
        // process ends right here.
        m_droppedScriptTestCase.reset(m_scriptTestCase);
        m_scriptTestCase = nullptr;
        m_tearingDown = true;
        quitEventLoop(m_results.exitCodeAfterReport(0));
        ProcessExit::exit(m_results.exitCodeAfterReport(0));
        return;
    }

    const QString text = context->appid != -1
                             ? QStringLiteral("Test '%1' aborted because %2 crashed\n%3")
                                   .arg(testCaseName(), context->description(), crashText)
                             : QStringLiteral("Test '%1' aborted because an AUT crashed\n%2").arg(testCaseName(), crashText);
    logResult(text, QStringLiteral("AUT Crashed"), 8);
    if (m_eventRecorder) {
        // Each event came as it happened: the script is written with everything before the crash.
        std::fprintf(stderr, "The application crashed while it was recorded; the recorded script keeps what was "
                             "recorded before the crash.\n");
        std::fflush(stderr);
    }
    forgetCrashedAut(context, address);
    m_objectModel.setLastError(ErrorCode::AutCrashed, QStringLiteral("AUT Crashed"));
}

void Runner::forgetCrashedAut(const SharedPtr<ApplicationContext> &context, const AutAddress &address)
{
    // The server connection may serve the AUT as well; it stays, or the whole run would end.
    if (context->socket && context->socket != m_connections.serverSocket())
        context->socket->close();
    removeApplicationContext(address.appid);
    finalizeConnectionClosed(address);
}

void Runner::finalizeConnectionClosed(const AutAddress &address)
{
    if (m_mode && m_mode->connectionClosed(address))
        return;
    if (!m_eventRecorder || !m_contexts.list().isEmpty())
        return;

    // The recorder takes each event as it arrives: there is no queue left to take.
    m_objectModel.setRecording(false);
    if (m_config.explicitAutStart)
        m_eventRecorder->setApplicationName(m_contexts.main()->appid, m_config.aut);
    const QString script = m_eventRecorder->script();
    const QMap<QString, QString> gestures = m_eventRecorder->gestures();
    m_objectMaps.saveObjectMap();
    writeRecordedScript(script, gestures);

    m_results.release();
    m_eventRecorder.reset();
    m_tearingDown = true;
    quitEventLoop(m_results.exitCodeAfterReport(0));
    ProcessExit::exit(m_results.exitCodeAfterReport(0));
}

void Runner::writeRecordedScript(const QString &script, const QMap<QString, QString> &gestures)
{
    const QString scriptPath = m_config.testCaseScript.absoluteFilePath();
    QFile scriptFile(scriptPath);
    if (m_config.testCaseScript.filePath().isEmpty()
        || !scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(recordTrace).noquote() << "the recorded script could not be written to" << scriptPath;
        return;
    }

    // Gesture files take the name readGesture() reads back: gestures/<name>.gesture.
    if (!gestures.isEmpty()) {
        const QDir scriptDirectory = m_config.testCaseScript.absoluteDir();
        scriptDirectory.mkpath(QStringLiteral("gestures"));
        QDir folder(scriptDirectory.filePath(QStringLiteral("gestures")));
        if (folder.exists()) {
            const QStringList old = folder.entryList({QStringLiteral("*.gesture")}, QDir::Files);
            for (const QString &name : old)
                folder.remove(name);
        }
        for (auto it = gestures.cbegin(); it != gestures.cend(); ++it) {
            // Gesture names come from the AUT: a name never leaves the gestures folder.
            const QString name = EventRecorder::safeGestureName(it.key());
            if (name != it.key())
                qCWarning(recordTrace).noquote() << "gesture" << EventRecorder::quote(it.key()) << "saved as" << name;
            const QString path = folder.filePath(name + QStringLiteral(".gesture"));
            if (!writeUtf8(path, EventRecorder::gestureFileContent(it.value())))
                qCWarning(recordTrace).noquote() << "gesture file" << path << "could not be written";
        }
    }

    const QByteArray bytes = script.toUtf8();
    if (scriptFile.write(bytes) != bytes.size())
        qCWarning(recordTrace).noquote() << "the recorded script" << scriptPath << "could not be written whole";
    scriptFile.close();

    const QByteArray command = qgetenv("PRAVIK_RECORD_POST_COMMAND");
    if (!command.isEmpty()) {
        qputenv("PRAVIK_TEST_SCRIPT_FILE", QFile::encodeName(scriptPath));
        // The user's own post-processing command, run by the shell as documented.
        const int status = std::system(command.constData());
        if (status != 0)
            qCWarning(recordTrace, "PRAVIK_RECORD_POST_COMMAND ended with status %d", status);
    }
}

} // namespace Pravik
