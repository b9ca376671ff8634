#pragma once

#include <QByteArray>
#include <QProcess>

namespace Pravik {

// Keeps the most recent bytes of a stream, up to a limit, so that a chatty AUT cannot
// make the server grow without bound.
class BoundedBuffer
{
public:
    explicit BoundedBuffer(int limit = 1024 * 1024)
        : m_limit(limit)
    {
    }
    void append(const QByteArray &bytes);
    // What was kept since the last take, with a note when older output was dropped.
    QByteArray take();
    // The last count lines kept, without taking them.
    QByteArray lastLines(int count) const;
    int size() const { return m_data.size(); }

private:
    QByteArray m_data;
    qint64 m_dropped = 0;
    int m_limit;
};

// An AUT process: its own process group (so that the AUT and everything it starts can be
// ended together) and its captured output.
class AutProcess : public QProcess
{
    Q_OBJECT

public:
    explicit AutProcess(QObject *parent = nullptr);

    BoundedBuffer &standardOutput() { return m_stdout; }
    BoundedBuffer &standardError() { return m_stderr; }
    // Signals the whole process group; false when the process is not running.
    bool signalGroup(int signal);

protected:
    void setupChildProcess() override;

private:
    BoundedBuffer m_stdout;
    BoundedBuffer m_stderr;
};

} // namespace Pravik
