// The script API's server connections and the server machine's files and processes: the
// work is ScriptServerConnections' and RemoteFiles'.

#include "runner/runner.h"

namespace Pravik {

// Opens another server connection through m_scriptServers and returns its int result unchanged;
// every other method here takes such a handle and passes it, with error, to m_scriptServers or
// m_remoteFiles.
int Runner::connectToPravikServer(const QString &host, int port, QString *error)
{
    return m_scriptServers.open(host, port, error);
}

int Runner::connectToDefaultPravikServer(QString *error)
{
    // Uses the host and port that getServerHost and getServerPort give.
    return connectToPravikServer(getServerHost(), getServerPort(), error);
}

int Runner::closePravikServerConnection(int handle, QString *error)
{
    // Closing goes through the same m_scriptServers that opened the handle.
    return m_scriptServers.close(handle, error);
}

QString Runner::getRemoteEnvironmentVariable(int handle, const QString &name, QString *error)
{
    // Machine queries and commands go to m_scriptServers; the file work below goes to
    // m_remoteFiles.
    return m_scriptServers.environmentVariable(handle, name, error);
}

QString Runner::getRemoteOsName(int handle, QString *error)
{
    return m_scriptServers.osName(handle, error);
}

QMap<QString, QVariant> Runner::executeCommand(int handle, const QList<QVariant> &command,
                                               const QString &workingDirectory,
                                               const QMap<QString, QVariant> &environment, int timeout,
                                               bool mergeStandardError, bool detached, const QString &standardInput,
                                               QString *error)
{
    // All nine arguments pass through unchanged; how timeout, detached and standardInput are
    // applied is up to m_scriptServers.
    return m_scriptServers.executeCommand(handle, command, workingDirectory, environment, timeout,
                                          mergeStandardError, detached, standardInput, error);
}

QStringList Runner::getRemoteDirectoryContent(int handle, const QString &path, bool wholeTree, QString *error)
{
    // wholeTree is passed on as given, and the list comes back as the callee builds it.
    return m_remoteFiles.directoryContent(handle, path, wholeTree, error);
}

QVariant Runner::getRemotePathProperty(int handle, const QString &path, const QString &property,
                                       QString *error)
{
    // The property name is not checked here; an unknown one is for m_remoteFiles to handle.
    return m_remoteFiles.pathProperty(handle, path, property, error);
}

bool Runner::remotePathExists(int handle, const QString &path, QString *error)
{
    return m_remoteFiles.pathExists(handle, path, error);
}

bool Runner::remoteRenamePath(int handle, const QString &oldPath, const QString &newPath, QString *error)
{
    // Each bool result below comes straight from m_remoteFiles, with no retry or cleanup on false.
    return m_remoteFiles.renamePath(handle, oldPath, newPath, error);
}

bool Runner::remoteCreatePath(int handle, const QString &path, bool withParents, QString *error)
{
    return m_remoteFiles.createPath(handle, path, withParents, error);
}

bool Runner::remoteDeletePath(int handle, const QString &path, bool withContents, QString *error)
{
    return m_remoteFiles.deletePath(handle, path, withContents, error);
}

bool Runner::remoteCreateFile(int handle, const QString &path, const QString &text, const QString &encoding,
                              QString *error)
{
    return m_remoteFiles.createFile(handle, path, text, encoding, error);
}

bool Runner::remoteDeleteFile(int handle, const QString &path, QString *error)
{
    return m_remoteFiles.deleteFile(handle, path, error);
}

bool Runner::remoteCopyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                            QString *error)
{
    return m_remoteFiles.copyPath(handle, source, destination, replaceExisting, error);
}

bool Runner::remoteUploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error)
{
    // Upload takes the local path first; download, below, takes the remote path first.
    return m_remoteFiles.uploadFile(handle, localPath, remotePath, error);
}

bool Runner::remoteDownloadFile(int handle, const QString &remotePath, const QString &localPath,
                                QString *error)
{
    return m_remoteFiles.downloadFile(handle, remotePath, localPath, error);
}

QVariant Runner::remoteFileSystemFunctionCall(int handle, const QString &name, const ArgumentList &args,
                                              QString *error)
{
    // A generic named request with its arguments, answered by m_scriptServers as a QVariant.
    return m_scriptServers.call(handle, name, args, error);
}

} // namespace Pravik
