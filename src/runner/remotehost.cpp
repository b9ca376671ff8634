// The script API's server connections and the server machine's files and processes: the
// work is ScriptServerConnections' and RemoteFiles'.

#include "runner/remotehost.h"

#include "runner/processsettings.h"

#include <utility>

namespace Pravik {

// m_process is held by reference and read again on each default connect. m_files is built from
// m_servers by its member initializer, which is valid because m_files is declared after m_servers.
RemoteHost::RemoteHost(const ProcessSettings &process, ScriptServerConnections::Connector connect)
    : m_process(process)
    , m_servers(std::move(connect))
{
}

int RemoteHost::connectToPravikServer(const QString &host, int port, QString *error)
{
    // The returned handle is what every later call on that connection passes in; failures are
    // reported through *error.
    return m_servers.open(host, port, error);
}

int RemoteHost::connectToDefaultPravikServer(QString *error)
{
    // Host and port are read at the time of the call, so a change to the settings affects the next
    // default connection.
    return m_servers.open(m_process.host(), m_process.port(), error);
}

int RemoteHost::closePravikServerConnection(int handle, QString *error)
{
    // Once closed, the handle's connection is gone for every later file or process call.
    return m_servers.close(handle, error);
}

QString RemoteHost::getRemoteEnvironmentVariable(int handle, const QString &name, QString *error)
{
    // Environment lookups, OS names and commands go straight to the connections object; only file
    // operations go through RemoteFiles.
    return m_servers.environmentVariable(handle, name, error);
}

QString RemoteHost::getRemoteOsName(int handle, QString *error)
{
    return m_servers.osName(handle, error);
}

QMap<QString, QVariant> RemoteHost::executeCommand(int handle, const QList<QVariant> &command,
                                                   const QString &workingDirectory,
                                                   const QMap<QString, QVariant> &environment, int timeout,
                                                   bool mergeStandardError, bool detached,
                                                   const QString &standardInput, QString *error)
{
    // Every argument passes through unchanged; timeout, detached and standard input are
    // interpreted by the connections object and the server.
    return m_servers.executeCommand(handle, command, workingDirectory, environment, timeout, mergeStandardError,
                                    detached, standardInput, error);
}

QStringList RemoteHost::getRemoteDirectoryContent(int handle, const QString &path, bool wholeTree, QString *error)
{
    // RemoteFiles shares m_servers, so a handle opened above is valid here too.
    return m_files.directoryContent(handle, path, wholeTree, error);
}

QVariant RemoteHost::getRemotePathProperty(int handle, const QString &path, const QString &property, QString *error)
{
    return m_files.pathProperty(handle, path, property, error);
}

bool RemoteHost::remotePathExists(int handle, const QString &path, QString *error)
{
    return m_files.pathExists(handle, path, error);
}

bool RemoteHost::remoteRenamePath(int handle, const QString &oldPath, const QString &newPath, QString *error)
{
    return m_files.renamePath(handle, oldPath, newPath, error);
}

bool RemoteHost::remoteCreatePath(int handle, const QString &path, bool withParents, QString *error)
{
    return m_files.createPath(handle, path, withParents, error);
}

bool RemoteHost::remoteDeletePath(int handle, const QString &path, bool withContents, QString *error)
{
    return m_files.deletePath(handle, path, withContents, error);
}

bool RemoteHost::remoteCreateFile(int handle, const QString &path, const QString &text, const QString &encoding,
                                  QString *error)
{
    return m_files.createFile(handle, path, text, encoding, error);
}

bool RemoteHost::remoteDeleteFile(int handle, const QString &path, QString *error)
{
    return m_files.deleteFile(handle, path, error);
}

bool RemoteHost::remoteCopyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                                QString *error)
{
    return m_files.copyPath(handle, source, destination, replaceExisting, error);
}

bool RemoteHost::remoteUploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error)
{
    // Chunking and the empty-file rule belong to RemoteFiles::uploadFile.
    return m_files.uploadFile(handle, localPath, remotePath, error);
}

bool RemoteHost::remoteDownloadFile(int handle, const QString &remotePath, const QString &localPath, QString *error)
{
    // Refusing an existing local file and removing partial files on failure belong to
    // RemoteFiles::downloadFile.
    return m_files.downloadFile(handle, remotePath, localPath, error);
}

} // namespace Pravik
