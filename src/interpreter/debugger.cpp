/*
 * Implements the interactive pause of a running script. pause prints the innermost frame of the
 * interpreter's call stack together with a reason, then reads commands until one of them decides
 * how the script goes on. Output goes to the QIODevice given to setStreams, or else to stdout, and
 * input likewise comes from the device or from stdin. m_active decides whether anyone is asked at
 * all; it is cleared when input ends, so later pauses only print and return a default.
 */
#include "interpreter/debugger.h"

#include "interpreter/interpreter.h"

#include <QFile>

#include <cstdio>

namespace Pravik {

// Defaults to on, so every prompt lists the choices unless a driver switches it off.
bool pravik_verbose_debugger = true;

Debugger::Debugger(Interpreter *interpreter, DbgMode mode)
    : m_interpreter(interpreter)
    , m_mode(mode)
{
}

Debugger::~Debugger() = default;

Debugger *Debugger::self()
{
    Interpreter *ip = Interpreter::self();
    // Null when no interpreter is running, as well as when the running one has no debugger.
    return ip ? ip->debugger() : nullptr;
}

LineInfo Debugger::findSourceId(int sourceId, int line)
{
    Interpreter *ip = Interpreter::self();
    const QString file = ip ? ip->sourceFileName(sourceId) : QString();
    // A source id with no known file gives a default LineInfo rather than a file name that is
    // empty.
    return file.isEmpty() ? LineInfo() : LineInfo(file, line);
}

void Debugger::setStreams(QIODevice *input, QIODevice *output)
{
    m_input = input;
    m_output = output;
}

void Debugger::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (m_output) {
        m_output->write(bytes);
        return;
    }
    // The flush makes the prompt visible before fgets blocks waiting for input.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

bool Debugger::readCommand(QString *command)
{
    QByteArray line;
    if (m_input) {
        // waitForReadyRead(-1) blocks without a timeout; input counts as ended only when the wait
        // fails and nothing is buffered.
        if (m_input->atEnd() && !m_input->waitForReadyRead(-1) && m_input->atEnd())
            return false;
        line = m_input->readLine();
        if (line.isEmpty())
            return false;
    } else {
        char buffer[256];
        if (!std::fgets(buffer, sizeof buffer, stdin))
            return false;
        line = buffer;
    }
    *command = QString::fromUtf8(line).trimmed().toLower();
    return true;
}

Debugger::Decision Debugger::pause(const QString &reason, bool offerRetry)
{
    // The stack is taken once, so bt shows the stack as it was when the pause began.
    const std::vector<LineInfo> stack = m_interpreter->currentCallStack();
    const LineInfo where = stack.empty() ? LineInfo() : stack.front();
    write(QStringLiteral("Paused at %1:%2: %3\n").arg(where.fileName()).arg(where.lineNumber()).arg(reason));
    // With no one to answer, a pause that offers retry aborts, since a retry would only reach the
    // same pause again; any other pause continues.
    if (!m_active)
        return offerRetry ? Decision::Abort : Decision::Continue;
    const QString choices = offerRetry ? QStringLiteral("r = retry, c = continue, a = abort, bt = call stack")
                                       : QStringLiteral("c = continue, a = abort, bt = call stack");
    for (;;) {
        if (pravik_verbose_debugger)
            write(QStringLiteral("(%1) ").arg(choices));
        QString command;
        if (!readCommand(&command)) {
            // Nobody can answer any more: stop asking, and do not retry for ever.
            m_active = false;
            write(QStringLiteral("\nStandard input ended; debugger off\n"));
            return offerRetry ? Decision::Abort : Decision::Continue;
        }
        if (command == QLatin1String("c") || command == QLatin1String("continue"))
            return Decision::Continue;
        if (command == QLatin1String("a") || command == QLatin1String("abort"))
            return Decision::Abort;
        if (offerRetry && (command == QLatin1String("r") || command == QLatin1String("retry")))
            return Decision::Retry;
        if (command == QLatin1String("bt") || command == QLatin1String("where")) {
            for (const LineInfo &frame : stack)
                write(QStringLiteral("  %1:%2\n").arg(frame.fileName()).arg(frame.lineNumber()));
            continue;
        }
        write(QStringLiteral("Unknown command '%1'\n").arg(command));
    }
}

bool Debugger::objectNotFound(const QString &name, const QString &message)
{
    const QString reason = QStringLiteral("Object '%1' not found: %2").arg(name, message);
    // Both continue and retry give true; only abort gives false.
    return pause(reason, true) != Decision::Abort;
}

} // namespace Pravik
