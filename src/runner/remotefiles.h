#pragma once

#include "runner/runnerexport.h"

#include "ipc/argumentlist.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace Pravik {

class ScriptServerConnections;

// The file system of a server's machine, over one of a script's server connections (by
// handle). Every operation answers a neutral value on failure, with the reason in *error:
// the server's own text where it gave one.
class PRAVIK_RUNNER_EXPORT RemoteFiles
{
public:
    explicit RemoteFiles(const ScriptServerConnections &connections)
        : m_connections(connections)
    {
    }

    bool pathExists(int handle, const QString &path, QString *error) const;
    bool renamePath(int handle, const QString &oldPath, const QString &newPath, QString *error) const;
    bool createPath(int handle, const QString &path, bool withParents, QString *error) const;
    bool deletePath(int handle, const QString &path, bool withContents, QString *error) const;
    bool createFile(int handle, const QString &path, const QString &text, const QString &encoding,
                    QString *error) const;
    bool deleteFile(int handle, const QString &path, QString *error) const;
    bool copyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                  QString *error) const;
    QStringList directoryContent(int handle, const QString &path, bool wholeTree, QString *error) const;
    QVariant pathProperty(int handle, const QString &path, const QString &property, QString *error) const;
    // In chunks; an empty file still makes one request, so that the remote file exists.
    bool uploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error) const;
    // Never over an existing file; a failed download leaves no partial file behind.
    bool downloadFile(int handle, const QString &remotePath, const QString &localPath, QString *error) const;

private:
    QVariant call(int handle, const QString &name, const ArgumentList &args, QString *error) const;

    const ScriptServerConnections &m_connections;
};

} // namespace Pravik
