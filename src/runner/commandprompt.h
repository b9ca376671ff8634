#pragma once

#include "runner/runnerexport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace Pravik {

// The one-line commands that the interactive modes read from standard input (or another
// descriptor): every 100 ms, when input is waiting, the next line is taken and handed on
// without its line feed. Reading never blocks, so that the event loop and the AUTs' messages
// go on while the user types. A line longer than s_maxLineBytes is cut there: the rest of it
// is no command of its own.
class PRAVIK_RUNNER_EXPORT CommandPrompt : public QObject
{
    Q_OBJECT

public:
    static constexpr int s_pollIntervalMs = 100;
    static constexpr int s_maxLineBytes = 16383;
    // At most this many reads of up to 64 KiB each go to the rest of a long line in one tick.
    static constexpr int s_maxReadsPerPoll = 1024;

    explicit CommandPrompt(int fd, QObject *parent = nullptr);

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

    // The first word of a command line, for the modes whose commands are single words.
    static QString commandWord(const QString &line);

signals:
    // One line, decoded in the local 8-bit encoding.
    void lineRead(const QString &line);
    // Once, when the input has ended and every line before the end was handed on.
    void endOfInput();

private:
    void poll();
    // Takes what the descriptor has without blocking; false at its end.
    bool readAvailable();

    int m_fd;
    QTimer m_timer;
    QByteArray m_pending;
    bool m_ended = false;
    // Set while the rest of a line that was too long is skipped.
    bool m_skippingRest = false;
};

} // namespace Pravik
