#pragma once

#include <QString>
#include <QStringList>

namespace Pravik {

// One program run to its end in a local event loop, as a suite runs each test case: its
// output goes straight to ours, a time limit stops it (TERM, then KILL after a grace period),
// and a request to leave the application's event loops (QCoreApplication::exit, as the
// console signal handler makes) stops it as well.
class ChildProcess
{
public:
    enum class End {
        Finished,      // exited on its own
        Crashed,       // ended by a signal we did not send
        TimedOut,      // stopped by us at the time limit
        Interrupted,   // stopped by us because the application is asked to exit
        FailedToStart,
    };

    struct Outcome
    {
        End end = End::FailedToStart;
        int exitCode = 0;      // Finished: its exit status; Crashed: the signal
        int interruptCode = 0; // Interrupted: the exit code the application was asked for
        QString error;         // FailedToStart: why
        qint64 elapsedMs = 0;
    };

    void setProgram(const QString &program) { m_program = program; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setWorkingDirectory(const QString &directory) { m_workingDirectory = directory; }
    // 0: no limit.
    void setTimeoutSeconds(unsigned seconds) { m_timeoutSeconds = seconds; }
    void setKillGracePeriodMs(int ms) { m_killGraceMs = ms; }
    // The child reads our standard input (interactive runs); otherwise it gets end-of-file.
    void setForwardInput(bool forward) { m_forwardInput = forward; }

    Outcome run();

private:
    QString m_program;
    QStringList m_arguments;
    QString m_workingDirectory;
    unsigned m_timeoutSeconds = 0;
    int m_killGraceMs = 5000;
    bool m_forwardInput = false;
};

} // namespace Pravik
