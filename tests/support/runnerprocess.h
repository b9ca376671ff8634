#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace Pravik::Testing {

// What a finished pravikrunner (or any program) left: its exit code, or -2000 when a signal
// ended it, or -1000 when it had to be killed at the safety limit.
struct ProcessRun
{
    int exitCode = -1000;
    QString out;
    QString err;
};

// The environment of this test without what a runner hands down to its children (so a test
// run from inside a runner is not mistaken for a test case's child), and without the crash
// watcher, which a test has no use for.
inline QProcessEnvironment runnerEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *inherited : {"PRAVIKRUNNER_HOST", "PRAVIKRUNNER_PORT", "PRAVIKRUNNER_DEBUGLOG"})
        env.remove(QString::fromLatin1(inherited));
    env.insert(QStringLiteral("PRAVIK_NO_CRASHHANDLER"), QStringLiteral("1"));
    return env;
}

// Waits for a started process; the limit is a safety net against a hang, not a measure.
inline ProcessRun finishProcess(QProcess &process, int safetyNetMs = 120000)
{
    ProcessRun result;
    if (!process.waitForFinished(safetyNetMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace Pravik::Testing
