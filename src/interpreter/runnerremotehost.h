/*
 * An abstract interface, every operation pure virtual, through which the script API reaches remote
 * machines. A connect call yields an integer handle, and each later call names its connection by
 * passing that handle back, so a connect must come before any other operation on that machine.
 * Results travel only through return values and the error out-parameter, and the interface keeps
 * no state of its own, so implementations decide how handles map to live connections.
 */
#pragma once

#include "interpreter/interpreterexport.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Pravik {

// Server connections that scripts open by handle, and the files and processes of the
// machine behind each. Every operation says why it failed through *error and answers a
// neutral value (-1, false, an empty list, an invalid variant).
class PRAVIK_INTERPRETER_EXPORT RunnerRemoteHost
{
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~RunnerRemoteHost();

    // A new handle, or -1.
    virtual int connectToPravikServer(const QString &host, int port, QString *error) = 0;
    // Like connectToPravikServer, but the implementation picks the host and port; the answer is
    // likewise a new handle or -1.
    virtual int connectToDefaultPravikServer(QString *error) = 0;
    virtual int closePravikServerConnection(int handle, QString *error) = 0;

    virtual QString getRemoteEnvironmentVariable(int handle, const QString &name, QString *error) = 0;
    virtual QString getRemoteOsName(int handle, QString *error) = 0;
    virtual QMap<QString, QVariant> executeCommand(int handle, const QList<QVariant> &command,
                                                   const QString &workingDirectory,
                                                   const QMap<QString, QVariant> &environment, int timeout,
                                                   bool mergeStandardError, bool detached,
                                                   const QString &standardInput, QString *error) = 0;

    virtual QStringList getRemoteDirectoryContent(int handle, const QString &path, bool wholeTree, QString *error) = 0;
    virtual QVariant getRemotePathProperty(int handle, const QString &path, const QString &property,
                                           QString *error) = 0;
    virtual bool remotePathExists(int handle, const QString &path, QString *error) = 0;
    virtual bool remoteRenamePath(int handle, const QString &oldPath, const QString &newPath, QString *error) = 0;
    virtual bool remoteCreatePath(int handle, const QString &path, bool withParents, QString *error) = 0;
    virtual bool remoteDeletePath(int handle, const QString &path, bool withContents, QString *error) = 0;
    virtual bool remoteCreateFile(int handle, const QString &path, const QString &text, const QString &encoding,
                                  QString *error) = 0;
    virtual bool remoteDeleteFile(int handle, const QString &path, QString *error) = 0;
    virtual bool remoteCopyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                                QString *error) = 0;
    // localPath names a file on this machine and remotePath one on the machine behind handle;
    // remoteDownloadFile takes the same two paths in the opposite order.
    virtual bool remoteUploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error) = 0;
    virtual bool remoteDownloadFile(int handle, const QString &remotePath, const QString &localPath,
                                    QString *error) = 0;
};

} // namespace Pravik
