// Most answers of the file service are lists: the success flag first, the error text last, a
// value between them.

#include "runner/remotefiles.h"

#include "runner/scriptserverconnections.h"

#include "shared/filechunk.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace Pravik {

namespace {

// The error text used when the file service answers with something other than a non-empty list.
const QString invalidAnswer = QStringLiteral("Invalid return value from remote invocation.");

// Every caller passes on the pointer its own caller gave, which may be null, so each write of an
// error goes through this check.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The success flag of a list answer; its error text goes into *error. Anything but a list
// is no answer of the file service.
bool listOutcome(const QVariant &answer, QString *error, QVariant *value = nullptr)
{
    // An invalid QVariant means the call itself produced no answer; *error is left as that call
    // wrote it rather than overwritten.
    if (!answer.isValid())
        return false;
    if (answer.type() != QVariant::List) {
        setError(error, invalidAnswer);
        return false;
    }
    const QVariantList list = answer.toList();
    if (list.isEmpty()) {
        setError(error, invalidAnswer);
        return false;
    }
    // The error text is the last element only when there are two or more. For example, [false, "No
    // such file"] sets that text and returns false, while [true] carries no text at all.
    const QString text = list.size() > 1 ? list.last().toString() : QString();
    // An empty text does not overwrite *error, so a success answer such as [true, "", ""] keeps
    // whatever was written there before.
    if (!text.isEmpty())
        setError(error, text);
    // Only a list of three or more elements has a value, at index 1. A two-element list holds just
    // the flag and the text, so the value becomes invalid.
    if (value)
        *value = list.size() > 2 ? list.at(1) : QVariant();
    // Text may have been set even though the flag reads true; callers go by the returned flag
    // alone.
    return list.first().toBool();
}

} // namespace

bool RemoteFiles::pathExists(int handle, const QString &path, QString *error) const
{
    // This answer is a bare boolean, not a list. An invalid answer reads as false, so a failed
    // call and a missing path differ only in *error.
    return call(handle, QStringLiteral("pathExists"), {path}, error).toBool();
}

bool RemoteFiles::renamePath(int handle, const QString &oldPath, const QString &newPath, QString *error) const
{
    return listOutcome(call(handle, QStringLiteral("renamePath"), {oldPath, newPath}, error), error);
}

bool RemoteFiles::createPath(int handle, const QString &path, bool withParents, QString *error) const
{
    return listOutcome(call(handle, QStringLiteral("createPath"), {path, withParents}, error), error);
}

bool RemoteFiles::deletePath(int handle, const QString &path, bool withContents, QString *error) const
{
    return listOutcome(call(handle, QStringLiteral("deletePath"), {path, withContents}, error), error);
}

bool RemoteFiles::createFile(int handle, const QString &path, const QString &text, const QString &encoding,
                            QString *error) const
{
    return listOutcome(call(handle, QStringLiteral("createTextFile"), {path, text, encoding}, error), error);
}

bool RemoteFiles::deleteFile(int handle, const QString &path, QString *error) const
{
    return listOutcome(call(handle, QStringLiteral("deleteFile"), {path}, error), error);
}

bool RemoteFiles::copyPath(int handle, const QString &source, const QString &destination, bool replaceExisting,
                          QString *error) const
{
    return listOutcome(call(handle, QStringLiteral("copyPath"), {source, destination, replaceExisting}, error), error);
}

QStringList RemoteFiles::directoryContent(int handle, const QString &path, bool wholeTree, QString *error) const
{
    QVariant entries;
    const QVariant answer = call(handle, QStringLiteral("getDirectoryContent"), {path, wholeTree}, error);
    // On failure the caller gets an empty list, which cannot be told apart from an empty directory
    // except through *error.
    if (!listOutcome(answer, error, &entries))
        return QStringList();
    return entries.toStringList();
}

QVariant RemoteFiles::pathProperty(int handle, const QString &path, const QString &property, QString *error) const
{
    QVariant value;
    if (!listOutcome(call(handle, QStringLiteral("getPathProperty"), {path, property}, error), error, &value))
        return QVariant();
    return value;
}

bool RemoteFiles::uploadFile(int handle, const QString &localPath, const QString &remotePath, QString *error) const
{
    QFile file(localPath);
    if (!file.exists()) {
        setError(error, QStringLiteral("File does not exist: '%1'").arg(localPath));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Could not open file: '%1'").arg(localPath));
        return false;
    }
    // An empty file still makes one request, so that the remote file exists afterwards.
    bool append = false;
    // A do-while, so the first request goes out before atEnd() is checked; this is what makes an
    // empty file still produce a request.
    do {
        const QByteArray bytes = file.read(FileChunk::ChunkSize);
        // read() also returns empty at a clean end of file, so only an empty read together with a
        // device error counts as a failure.
        if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
            setError(error, QStringLiteral("Could not read file: '%1': %2").arg(localPath, file.errorString()));
            return false;
        }
        const QVariant answer = call(
            handle, QStringLiteral("uploadFileChunk"), {remotePath, FileChunk::encode(bytes), append}, error);
        if (!listOutcome(answer, error))
            return false;
        append = true;
    } while (!file.atEnd());
    return true;
}

bool RemoteFiles::downloadFile(int handle, const QString &remotePath, const QString &localPath, QString *error) const
{
    const QFileInfo target(localPath);
    // QFileInfo::exists() follows symlinks, so a dangling link reads as not existing; isSymLink()
    // catches that case too.
    if (target.exists() || target.isSymLink()) {
        setError(error, QStringLiteral("Can't start download. File already exists: '%1'").arg(localPath));
        return false;
    }
    QFile file(localPath);
    // NewOnly: a file that appeared since the check above is not overwritten either.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, QStringLiteral("Could not open file: '%1'").arg(localPath));
        return false;
    }
    // A failed download leaves no partial file behind that would block the next attempt.
    const auto fail = [&file](QString *reason, const QString &text) {
        // An empty text keeps the reason already in *error, whether the connection or the server
        // wrote it.
        if (!text.isEmpty())
            setError(reason, text);
        file.remove();
        return false;
    };

    // The offset counts the bytes already written locally and tells the server where the next
    // chunk starts.
    qint64 offset = 0;
    for (;;) {
        QByteArray offsetBytes(8, '\0');
        // The offset travels as eight little-endian bytes. For example, 4096 is sent as 00 10 00
        // 00 00 00 00 00.
        qToLittleEndian<qint64>(offset, offsetBytes.data());
        const QVariant answer = call(handle, QStringLiteral("downloadFileChunk"), {remotePath, offsetBytes}, error);
        if (!answer.isValid())
            return fail(error, QString());
        if (answer.type() != QVariant::List || answer.toList().isEmpty())
            return fail(error, invalidAnswer);
        const QVariantList list = answer.toList();
        // The server's text is written even when a good chunk follows it.
        const QString serverText = list.size() > 1 ? list.last().toString() : QString();
        if (!serverText.isEmpty())
            setError(error, serverText);
        const QVariant chunk = list.first();
        // A chunk that is not a string fails. When the server gave a reason, that reason stays in
        // *error; otherwise invalidAnswer replaces it.
        if (!chunk.isValid() || chunk.type() != QVariant::String)
            return fail(error, serverText.isEmpty() ? invalidAnswer : QString());
        QByteArray bytes;
        if (!FileChunk::decode(chunk.toString(), &bytes))
            return fail(error,
                        QStringLiteral("Download failed. File chunk data could not be decoded. Wrong format.\n"));
        // An empty decoded chunk marks the end of the remote file and is the loop's only way out
        // on success.
        if (bytes.isEmpty())
            break;
        // A short write counts as a failure, and the partial file is removed.
        if (file.write(bytes) != bytes.size())
            return fail(error, QStringLiteral("Could not write file: '%1': %2").arg(localPath, file.errorString()));
        offset += bytes.size();
    }
    // Flushing before close() surfaces write errors while fail() can still remove the file.
    if (!file.flush())
        return fail(error, QStringLiteral("Could not write file: '%1': %2").arg(localPath, file.errorString()));
    file.close();
    return true;
}

QVariant RemoteFiles::call(int handle, const QString &name, const ArgumentList &args, QString *error) const
{
    return m_connections.call(handle, name, args, error);
}

} // namespace Pravik
