#pragma once

#include "runner/runnerexport.h"

#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

namespace Pravik {

// The server process of a launcher: it gets TERM when the thread that started it ends, so that
// a runner that is killed takes its server along.
class LocalServerProcess : public QProcess
{
public:
    explicit LocalServerProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    pid_t m_parent;
};

// Starts a private pravikserver for one test-suite run, learns its address from the listen
// file the server writes, and stops it again when destroyed. The listen file lies in a run
// folder that the server removes itself should the runner die without stopping it.
class PRAVIK_RUNNER_EXPORT ServerLauncher : public QObject
{
    Q_OBJECT

public:
    struct StartResult
    {
        QString host;
        quint16 port = 0;
        // What the runner's controllers prove they hold; from the listen file's second line.
        QByteArray token;
        QString error; // empty on success
    };

    explicit ServerLauncher(QObject *parent = nullptr);
    // Stops the server when it still runs: TERM, then KILL when it ignores that.
    ~ServerLauncher() override;

    // Blocks in a local event loop until the server has written its address, has ended, or
    // the wait has timed out.
    StartResult start();

    // The installation's lib/_pravikserver unless set.
    QString serverProgram() const { return m_program; }
    void setServerProgram(const QString &program) { m_program = program; }
    // The limits for the process start, the listen file and the stop (30 s each by default).
    void setTimeouts(int startMs, int listenFileMs, int stopMs);

    QProcess &process() { return m_process; }
    // The run's temporary folder (empty before start()): what else the run keeps there goes
    // with it, whichever way the run ends.
    QString runDirectory() const;

public slots:
    void tryReadListenFile();

private:
    QEventLoop m_eventLoop;
    LocalServerProcess m_process;
    std::unique_ptr<QTemporaryDir> m_runDirectory;
    QFile m_listenFile;
    QString m_program;
    QString m_host;
    int m_port = 0;
    QByteArray m_token;
    int m_startTimeoutMs = 30000;
    int m_listenFileTimeoutMs = 30000;
    int m_stopTimeoutMs = 30000;
};

} // namespace Pravik
