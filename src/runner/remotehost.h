#pragma once

#include "runner/runnerexport.h"

#include "interpreter/runnerremotehost.h"
#include "runner/remotefiles.h"
#include "runner/scriptserverconnections.h"

namespace Pravik {

struct ProcessSettings;

// What scripts reach on server machines: their own server connections by handle, and the
// files and processes behind each. The script API's remote-host facet.
class PRAVIK_RUNNER_EXPORT RemoteHost : public RunnerRemoteHost
{
public:
    // The default server is the one process names at the time of the call; process outlives
    // the service.
    RemoteHost(const ProcessSettings &process, ScriptServerConnections::Connector connect);

    // Asks every open connection's server to let go of what it holds for this runner.
    void sendCloseToAll() { m_servers.sendCloseToAll(); }

    int connectToPravikServer(const QString &host, int port, QString *error) override;
    int connectToDefaultPravikServer(QString *error) override;
    int closePravikServerConnection(int handle, QString *error) override;
    QString getRemoteEnvironmentVariable(int handle, const QString &name, QString *error) override;
    QString getRemoteOsName(int handle, QString *error) override;
    QMap<QString, QVariant> executeCommand(int handle, const QList<QVariant> &command, const QString &workingDirectory,
                                           const QMap<QString, QVariant> &environment, int timeout,
                                           bool mergeStandardError, bool detached, const QString &standardInput,
                                           QString *error) override;
    QStringList getRemoteDirectoryContent(int handle, const QString &path, bool wholeTree, QString *error) override;
    QVariant getRemotePathProperty(int handle, const QString &path, const QString &property,
                                   QString *error) override;
    bool remotePathExists(int handle, const QString &path, QString *error) override;
    bool remoteRenamePath(int handle, const QString &oldPath, const QString &newPath, QString *error) override;
    bool remoteCreatePath(int handle, const QString &path, bool withParents, QString *error) override;
    bool remoteDeletePath(int handle, const QString &path, bool withContents, QString *error) override;
    bool remoteCreateFile(int handle, const QString &path, const QString &text, const QString &encoding,
                          QString *error) override;
    bool remoteDeleteFile(int handle, const QString &path, QString *error) override;
    bool remoteCopyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                        QString *error) override;
    bool remoteUploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error) override;
    bool remoteDownloadFile(int handle, const QString &remotePath, const QString &localPath,
                            QString *error) override;

private:
    const ProcessSettings &m_process;
    ScriptServerConnections m_servers;
    RemoteFiles m_files{m_servers};
};

} // namespace Pravik
