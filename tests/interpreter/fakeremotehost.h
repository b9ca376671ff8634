/*
 * Stands in for the runner's remote-host facet in interpreter tests. The calls the tests care
 * about each append one line to a call log that the caller owns, and each method returns a canned
 * answer that depends at most on the path it is given. The same log is shared with the other fakes
 * of FakeRunner, so the order of its lines shows the order of calls across facets. The file
 * operations that change things, and the environment, OS and path-property queries, return
 * constants and leave no line in the log.
 */
#pragma once

#include "interpreter/runnerremotehost.h"

#include <QStringList>

namespace Pravik {

// A server machine from canned answers: connecting to a named host gives handle 7, the
// default server refuses, "/tmp" exists and "/forbidden" may not be looked at.
class FakeRemoteHost : public RunnerRemoteHost
{
public:
    // Keeps a reference to the caller's list, not a copy, so the list must outlive this object.
    // FakeRunner meets this by declaring its calls list before the fakes, since members are built
    // in declaration order.
    explicit FakeRemoteHost(QStringList &calls)
        : m_calls(calls)
    {
    }

    // The error pointer is never written. Any host and port get handle 7, which the tests then
    // expect in every later log line, such as 'remotePathExists 7 /tmp'.
    int connectToPravikServer(const QString &host, int port, QString *) override
    {
        m_calls.append(QStringLiteral("connectToPravikServer %1 %2").arg(host).arg(port));
        return 7;
    }
    // Sets the error text and returns -1. The script API turns this into a thrown 'Error:
    // connectToServer(): Connection refused'.
    int connectToDefaultPravikServer(QString *error) override
    {
        m_calls.append(QStringLiteral("connectToDefaultPravikServer"));
        *error = QStringLiteral("Connection refused");
        return -1;
    }
    // Logs the handle and reports success, but nothing is marked closed. A later call on the same
    // handle still reaches this fake, so the remote-files test sees a log line after 'close 7'.
    int closePravikServerConnection(int handle, QString *) override
    {
        m_calls.append(QStringLiteral("close %1").arg(handle));
        return 0;
    }
    // Constant answers with no log line: an empty environment variable, 'Linux' as the OS name,
    // and a null path property.
    QString getRemoteEnvironmentVariable(int, const QString &, QString *) override { return QString(); }
    QString getRemoteOsName(int, QString *) override { return QStringLiteral("Linux"); }
    // Flattens the command list and the environment map into comma-joined text, so one log line
    // shows every argument. For example, command ['make','check'] with environment {CI: '1'} gives
    // '[make,check]' and 'env=[CI=1]'.
    QMap<QString, QVariant> executeCommand(int handle, const QList<QVariant> &command, const QString &cwd,
                                           const QMap<QString, QVariant> &environment, int timeout, bool mergeStderr,
                                           bool detached, const QString &input, QString *) override
    {
        QStringList words;
        for (const QVariant &word : command)
            words << word.toString();
        QStringList variables;
        for (auto it = environment.begin(); it != environment.end(); ++it)
            variables << it.key() + QLatin1Char('=') + it.value().toString();
        // The two flags appear as 1 and 0 in the line, the form the execute test expects ('merge=1
        // detached=0').
        m_calls.append(QStringLiteral("executeCommand %1 [%2] cwd=%3 env=[%4] timeout=%5 merge=%6 detached=%7 stdin=%8")
                           .arg(handle)
                           .arg(words.join(QLatin1Char(',')), cwd, variables.join(QLatin1Char(',')))
                           .arg(timeout)
                           .arg(mergeStderr)
                           .arg(detached)
                           .arg(input));
        // The same result map for any command: started, exit code 0 and stdout 'ok\n'.
        return {{QStringLiteral("started"), true}, {QStringLiteral("exitCode"), 0},
                {QStringLiteral("stdout"), QStringLiteral("ok\n")}};
    }
    // The flag is logged as 1 or 0. The listing is always a.txt and b.txt, whatever the path.
    QStringList getRemoteDirectoryContent(int handle, const QString &path, bool flag, QString *) override
    {
        m_calls.append(QStringLiteral("getRemoteDirectoryContent %1 %2 %3").arg(handle).arg(path).arg(flag));
        return {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    }
    QVariant getRemotePathProperty(int, const QString &, const QString &, QString *) override { return QVariant(); }
    // Only '/tmp' exists. '/forbidden' also sets the error text, which the script API throws as
    // 'Permission denied'. Any other path is simply absent, with no error.
    bool remotePathExists(int handle, const QString &path, QString *error) override
    {
        m_calls.append(QStringLiteral("remotePathExists %1 %2").arg(handle).arg(path));
        if (path == QLatin1String("/forbidden"))
            *error = QStringLiteral("Permission denied");
        return path == QLatin1String("/tmp");
    }
    // These operations succeed without logging, so they never appear in a test's expected call
    // list.
    bool remoteRenamePath(int, const QString &, const QString &, QString *) override { return true; }
    bool remoteCreatePath(int, const QString &, bool, QString *) override { return true; }
    bool remoteDeletePath(int, const QString &, bool, QString *) override { return true; }
    bool remoteCreateFile(int, const QString &, const QString &, const QString &, QString *) override { return true; }
    bool remoteDeleteFile(int, const QString &, QString *) override { return true; }
    bool remoteCopyPath(int, const QString &, const QString &, bool, QString *) override { return true; }
    bool remoteUploadFile(int, const QString &, const QString &, QString *) override { return true; }
    bool remoteDownloadFile(int, const QString &, const QString &, QString *) override { return true; }

private:
    // The shared log, held by reference. See the constructor.
    QStringList &m_calls;
};

} // namespace Pravik
