// The end of a run on a fatal condition (an error code or text, the loss of the server
// connection, an interruption) or on a user abort.

#include "runner/errorcodes.h"
#include "runner/processexit.h"
#include "runner/eventloopquit.h"
#include "runner/runner.h"
#include "runner/runsession.h"
#include "runner/runnersocket.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptedobjectmap.h"
#include "ipc/ipc.h"
#include "interpreter/scripttestcase.h"
#include "testlib/testresult.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>
#include <QThread>

#include <cstdio>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(fatalTrace, "pravik.runner.exec", QtWarningMsg)

void writeToStandardError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// Where the running script is; empty when no script runs or its position is unknown.
LineInfo runningScriptPosition()
{
    int sourceId = -1;
    int line = -1;
    if (ScriptTestCase::ip && ScriptTestCase::ip->debuggerPosition(&sourceId, &line))
        return Debugger::findSourceId(sourceId, line);
    return LineInfo();
}

} // namespace

void RunSession::errorString(int code, QString *title, QString *detail) const
{
    Pravik::errorString(code, m_config.aut, title, detail);
}

void RunSession::error(int code, const QString &aut)
{
    if (code == StartError::AutNotResponding)
        scriptTimedOut();
    QString title;
    QString detail;
    Pravik::errorString(code, aut.isEmpty() ? m_config.aut : aut, &title, &detail);
    error(detail, title);
}

void RunSession::error(const QString &message, const QString &title)
{
    if (m_runnerMode == EmbeddedMode) {
        const QString text = QStringLiteral("%1 (%2)").arg(message, title);
        if (Interpreter *interpreter = Interpreter::self())
            interpreter->showError(text);
        else
            qCWarning(fatalTrace).noquote() << text;
        return;
    }

    m_artifacts.stopScreenRecordings(QStringLiteral("Video capture terminated by an error"), scriptErrorCallStack());
    if (m_results.result()) {
        logResult(message, title, 8);
        m_artifacts.settleVideos(m_results.result(), m_results.hasFailures());
        // Pictures still on their way are not waited for: the AUT may be what stopped answering.
        m_artifacts.settleTrace(m_results.result(), m_results.hasFailures(), false);
        m_results.result()->addResult(ResultType::EndOfTest, QStringLiteral("End of test"),
                                QStringLiteral("Giving up after error"), LineInfo(), QString(), -1);
        m_results.release();
    } else if (m_runnerMode == RemoteConfigurationMode) {
        // A configuration run has no report; its user reads the reason on the terminal.
        writeToStandardError(QLatin1String("pravikrunner: ") + title + QLatin1String(": ") + message
                             + QLatin1Char('\n'));
    } else {
        writeToStandardError(QLatin1String("Internal Error: don't know where to log: ") + message
                             + QLatin1Char(' ') + title + QLatin1Char('\n'));
    }
    m_tearingDown = true;
    // The AUTs this run started go with it: one that stopped responding would never act on
    // "close" and would outlive the run, hung, for good.
    m_lifecycle.killApplications();
    m_lifecycle.close();
    quitEventLoop(m_results.exitCodeAfterReport(-1));
    ProcessExit::exit(m_results.exitCodeAfterReport(-1));
}

void RunSession::endProcess(int exitCode)
{
    endRun(exitCode);
    ProcessExit::exit(exitCode);
}

void RunSession::connectionClosed()
{
    // After the run has ended, a closing connection is part of the ending and changes nothing.
    if (m_runnerMode == EmbeddedMode || m_tearingDown)
        return;
    writeToStandardError(QStringLiteral("closing connection\n"));
    if (m_results.result() && m_results.result()->isStarted()) {
        m_results.result()->addResult(ResultType::Fatal, QStringLiteral("Connection closed"),
                                QStringLiteral("Connection to server was closed"), LineInfo(), QString(), -1);
        m_results.result()->completed();
    }
    m_tearingDown = true;
    // Written now, so that the exit code can tell whether it was.
    m_results.release();
    quitEventLoop(m_results.exitCodeAfterReport(-1));
    // Leaving the event loop does not stop a script that runs inside it (in a snooze or a
    // wait): it would go on without a server, its later entries landing after the completed
    // report. So, as on the other fatal paths, the process ends here.
    if (scriptRunning())
        ProcessExit::exit(m_results.exitCodeAfterReport(-1));
}

void Runner::requestInterrupt(int code)
{
    m_interruptCode.storeRelease(code);
    Interpreter::interruptCurrent(QStringLiteral("pravikrunner was asked to stop"));
    // names.js runs in an engine of its own, which would otherwise go on to its time limit.
    ScriptedObjectMap::interruptAll();
}

void Runner::interrupted(int code)
{
    if (runnerMode() == EmbeddedMode || m_tearingDown)
        return;
    if (m_results.result()) {
        if (m_results.result()->isStarted()) {
            m_results.result()->addResult(ResultType::Fatal, QStringLiteral("Test run interrupted"),
                                    QStringLiteral("pravikrunner was asked to stop (SIGTERM, SIGINT or SIGHUP)."),
                                    LineInfo(), QString(), -1);
            m_results.result()->completed();
        }
        m_results.release();
    }
    m_tearingDown = true;
    // The AUTs of this test case go with it, as at its normal end.
    m_lifecycle.killApplications();
    quitEventLoop(m_results.exitCodeAfterReport(code));
    ProcessExit::exit(m_results.exitCodeAfterReport(code));
}

void Runner::cleanupClose()
{
    if (m_results.result()) {
        m_results.result()->addResult(ResultType::Fatal, QStringLiteral("Test aborted"),
                                QStringLiteral("Test '%1' intentionally aborted").arg(testCaseName()),
                                runningScriptPosition(), QString(), -1);
    }
    m_script.end();
    if (m_results.result()) {
        // Dropped without a final write: an aborted run ends with this rewrite, which is
        // therefore waited for until it is on the disk.
        m_results.result()->completedLast();
        m_results.abandon();
    }
    m_lifecycle.close();
}

AutLifecycle::Run::CrashHandling Runner::callCrashHandler()
{
    switch (m_script.callCrashHandler()) {
    case ScriptRun::CrashCall::NoHandler:
        return AutLifecycle::Run::CrashHandling::NoHandler;
    case ScriptRun::CrashCall::Handled:
        return AutLifecycle::Run::CrashHandling::Handled;
    case ScriptRun::CrashCall::Failed:
        break;
    }
    m_artifacts.stopScreenRecordings(QStringLiteral("Video capture terminated by a script error in crash handler"),
                                     m_script.errorCallStack());
    m_results.result()->completed();
    m_results.release();
    // Dropped, not deleted: the script that waits for us is still on the stack, and the
    // process ends right here.
    m_script.drop();
    m_tearingDown = true;
    quitEventLoop(m_results.exitCodeAfterReport(0));
    ProcessExit::exit(m_results.exitCodeAfterReport(0));
    return AutLifecycle::Run::CrashHandling::RunEnded;
}

} // namespace Pravik
