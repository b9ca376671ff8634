/*
 * Runs the inspector as a child process and speaks its line protocol. Commands go to standard
 * input, and only lines of either output that begin with "SSPY:" are read, with the prefix cut
 * off. Requests wait in a FIFO queue: each reply line goes to the oldest unanswered command until
 * its isLast accepts a line. "@ready" and "@picked" lines are events, not replies. An error line
 * on standard error, or the end of the process, finishes pending requests with an error text
 * instead.
 */
#include "spy/inspectorclient.h"

namespace Pravik::Spy {

namespace {

const QLatin1String s_prefix("SSPY:");

// Complete lines taken off the front of buffer.
QStringList takeLines(QByteArray *buffer)
{
    // Example: a buffer holding "a\nb\nc" yields "a" and "b" and keeps "c", so a line split across
    // reads is joined on the next read.
    QStringList lines;
    int end;
    while ((end = buffer->indexOf('\n')) >= 0) {
        lines.append(QString::fromUtf8(buffer->left(end)));
        buffer->remove(0, end + 1);
    }
    return lines;
}

} // namespace

InspectorClient::InspectorClient(QObject *parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &InspectorClient::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &InspectorClient::readErrors);
    // Only a failure to start is reported here; a process that started and then ends reaches the
    // finished handler below.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit problem(QStringLiteral("The inspector could not be started: %1").arg(m_process.errorString()));
    });
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                // Buffered output is read first, so its replies reach their requests before the
                // rest are failed. Each remaining request gets the lines it had collected plus the
                // error text, in queue order.
                readOutput();
                readErrors();
                m_ready = false;
                while (!m_pending.isEmpty()) {
                    const Pending pending = m_pending.dequeue();
                    pending.reply(pending.lines, QStringLiteral("the inspector ended"));
                }
                emit problem(status == QProcess::CrashExit ? QStringLiteral("The inspector crashed")
                                                           : QStringLiteral("The inspector ended (exit code %1)").arg(code));
                emit finished();
            });
}

InspectorClient::~InspectorClient()
{
    // A process that never started, or has already ended, needs no shutdown.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // "quit" lets the runner end the application it started; closing its input does too.
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    // Blocks up to ten seconds for a clean end, then kills the process and waits again with
    // QProcess's default timeout.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void InspectorClient::start(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
}

void InspectorClient::request(const QString &command, const std::function<bool(const QString &)> &isLast,
                              const Reply &reply)
{
    // The request is queued before its command is written, so its place in the queue matches the
    // order in which the inspector answers.
    m_pending.enqueue({isLast, reply, {}});
    send(command);
}

void InspectorClient::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
}

// Example: a"b becomes "a\"b" with the outer quotes. A control character without a named escape,
// such as code 1, becomes \x01.
QString InspectorClient::argument(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString InspectorClient::unescape(const QString &text)
{
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            plain += c;
            continue;
        }
        const QChar next = text.at(++i);
        // Only x takes digits (two) and only u takes digits (four), and all of them must be
        // present. Otherwise the letter itself is kept, so "\x4" at the end gives "x4". Any other
        // escaped character stands for itself: "\." gives "." and "\\" gives "\".
        const int digits = next == QLatin1Char('x') ? 2 : next == QLatin1Char('u') ? 4 : 0;
        bool ok = false;
        const int code = digits ? text.mid(i + 1, digits).toInt(&ok, 16) : 0;
        if (digits && ok && i + digits < text.size()) {
            plain += QChar(code);
            i += digits;
        } else if (next == QLatin1Char('n')) {
            plain += QLatin1Char('\n');
        } else if (next == QLatin1Char('t')) {
            plain += QLatin1Char('\t');
        } else {
            plain += next;
        }
    }
    return plain;
}

void InspectorClient::readOutput()
{
    m_out += m_process.readAllStandardOutput();
    // Lines without the prefix are dropped.
    for (const QString &line : takeLines(&m_out)) {
        if (line.startsWith(s_prefix))
            handleLine(line.mid(s_prefix.size()));
    }
}

void InspectorClient::readErrors()
{
    // The runner flushes a command's replies before it writes the next command's error:
    // what waits on standard output belongs before this.
    readOutput();
    m_err += m_process.readAllStandardError();
    for (const QString &line : takeLines(&m_err)) {
        if (!line.startsWith(s_prefix))
            continue;
        const QString text = line.mid(s_prefix.size());
        emit problem(text);
        // An error that is a command's whole answer ends it; "Error in command" only repeats
        // a fail reply that has come on standard output already.
        const bool commandError = (text.startsWith(QLatin1String("Error ")) && !text.startsWith(QLatin1String("Error in command ")))
                                  || text.startsWith(QLatin1String("Unknown command"));
        // Example: "Error reading" ends the head request with that text, but "Error in command x"
        // only raises problem. An error that arrives while nothing is pending only raises problem.
        if (commandError && !m_pending.isEmpty()) {
            const Pending pending = m_pending.dequeue();
            pending.reply(pending.lines, text);
        }
    }
}

void InspectorClient::handleLine(const QString &line)
{
    // "@ready" is a state change, not a reply, so it is taken before any pending request can claim
    // it.
    if (line == QLatin1String("@ready")) {
        m_ready = true;
        emit ready();
        return;
    }
    if (line.startsWith(QLatin1String("@picked: "))) {
        // 9 is the length of "@picked: ". Without a tab the whole field is the name and the class
        // name is empty.
        const QString field = line.mid(9);
        const int tab = field.lastIndexOf(QLatin1Char('\t'));
        QString name = unescape(tab < 0 ? field : field.left(tab));
        // "+" and the name: this client declares no capability that adds a highlight flag.
        if (name.startsWith(QLatin1Char('+')))
            name.remove(0, 1);
        emit picked(name, tab < 0 ? QString() : field.mid(tab + 1));
        return;
    }
    // A reply line with nothing waiting for it is dropped.
    if (m_pending.isEmpty())
        return;
    Pending &pending = m_pending.head();
    // The line is appended before isLast is asked, so the reply's lines include the closing line.
    pending.lines.append(line);
    if (pending.isLast(line)) {
        const Pending done = m_pending.dequeue();
        done.reply(done.lines, QString());
    }
}

} // namespace Pravik::Spy
