// The end of a run on a fatal condition: an error code or text, and the loss of the server
// connection.

#include "runner/errorcodes.h"
#include "runner/processexit.h"
#include "runner/runner.h"

#include "interpreter/interpreter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <cstdio>

namespace Pravik {
namespace {

void writeToStandardError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// Quits the running event loops with code. Without one there is nothing to quit, and setting
// the quit flag would only make the next local event loop return at once.
void quitEventLoop(int code)
{
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(code);
}

} // namespace

void Runner::errorString(int code, QString *title, QString *detail) const
{
    Pravik::errorString(code, m_aut, title, detail);
}

void Runner::error(int code)
{
    // Missing: the script's timeout handler, called first for -17 (installTimeoutHandler).
    QString title;
    QString detail;
    errorString(code, &title, &detail);
    error(detail, title);
}

void Runner::error(const QString &message, const QString &title)
{
    if (m_runnerMode == EmbeddedMode) {
        const QString text = QStringLiteral("%1 (%2)").arg(message, title);
        if (Interpreter *interpreter = Interpreter::self())
            interpreter->showError(text);
        else
            qWarning().noquote() << text;
        return;
    }

    // Missing: stopping screen recordings with the script's call stack ("Video capture
    // terminated by an error").
    if (currentTestResult()) {
        // Missing: logResult(message, title, 8), the closing "End of test" / "Giving up after
        // error" entry and finishing the report; without them the error must not be lost.
        notHandledYet(QStringLiteral("logging a fatal error in the test result"));
        writeToStandardError(title + QLatin1String(": ") + message + QLatin1Char('\n'));
    } else {
        writeToStandardError(QLatin1String("Internal Error: don't know where to log: ") + message
                             + QLatin1Char(' ') + title + QLatin1Char('\n'));
    }
    m_tearingDown = true;
    // Missing: close() of the server connections and AUTs started by this run.
    quitEventLoop(-1);
    ProcessExit::exit(-1);
}

void Runner::connectionClosed()
{
    if (m_runnerMode == EmbeddedMode)
        return;
    writeToStandardError(QStringLiteral("closing connection\n"));
    if (currentTestResult()) {
        // Missing: the type 8 result "Connection closed" / "Connection to server was closed"
        // and completing the result.
        notHandledYet(QStringLiteral("logging a lost server connection in the test result"));
    }
    m_tearingDown = true;
    quitEventLoop(-1);
}

} // namespace Pravik
