#pragma once

// The interactive modes against the real address book and a server of their own: a fixture
// that starts the server and runners on it, and reads their output as it comes.

#include "hookrun.h"

#include "support/processtree.h"
#include "support/waituntil.h"

#include <QRegularExpression>

namespace Pravik::Testing {

constexpr int kLineLimitMs = 60000;

class Interactive : public HookRun
{
protected:
    void TearDown() override
    {
        for (QProcess *process : {&m_server, &m_suite}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // A server of its own, on a free port; its port.
    QString startServer()
    {
        const QString listenFile = path(QStringLiteral("listen.txt"));
        m_server.setProcessEnvironment(environment());
        m_server.setWorkingDirectory(m_dir.path());
        m_server.start(QStringLiteral(PRAVIKSERVER_PATH), {"--port", "0", "--listenfile", listenFile, "--quiet"});
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(listenFile).size() > 0; }, kLineLimitMs));
        QFile listen(listenFile);
        if (!listen.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(listen.readLine()).trimmed().section(QLatin1Char(':'), -1);
    }
    void startRunner(QProcess &process, const QString &port, const QStringList &arguments) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH), QStringList{"--port", port} + arguments);
    }
    // Reads the process's standard output until a line holds text; all of it so far.
    static QString awaitOutput(QProcess &process, const QString &text, QString *seen)
    {
        waitUntil(
            [&] {
                *seen += QString::fromUtf8(process.readAllStandardOutput());
                return seen->contains(text) || process.state() == QProcess::NotRunning;
            },
            kLineLimitMs);
        return *seen;
    }

    QProcess m_server;
    QProcess m_suite;
};

} // namespace Pravik::Testing
