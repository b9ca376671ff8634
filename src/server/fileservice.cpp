#include "server/fileservice.h"

#include "shared/filechunk.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTextCodec>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>
#include <QtEndian>

#include <memory>

namespace Pravik::FileService {

namespace {

using Result = FunctionCallResult<QVariant>;

QVariant outcome(bool ok, const QString &error)
{
    return QVariantList{ok, ok ? QString() : error};
}

QVariant outcome(bool ok, const QVariant &value, const QString &error)
{
    return QVariantList{ok, value, ok ? QString() : error};
}

bool copyRecursively(const QString &source, const QString &destination, bool overwrite, QString *error)
{
    const QFileInfo info(source);
    if (info.isDir()) {
        if (!QDir().mkpath(destination)) {
            *error = QStringLiteral("Could not create folder '%1'").arg(destination);
            return false;
        }
        const QDir dir(source);
        for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (!copyRecursively(dir.filePath(entry), QDir(destination).filePath(entry), overwrite, error))
                return false;
        }
        return true;
    }
    if (QFileInfo::exists(destination)) {
        if (!overwrite) {
            *error = QStringLiteral("'%1' exists already").arg(destination);
            return false;
        }
        QFile::remove(destination);
    }
    QFile file(source);
    if (!file.copy(destination)) {
        *error = QStringLiteral("Could not copy '%1' to '%2': %3").arg(source, destination, file.errorString());
        return false;
    }
    return true;
}

QVariant pathProperty(const QString &path, const QString &property, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        *error = QStringLiteral("'%1' does not exist").arg(path);
        return QVariant();
    }
    if (property == QLatin1String("size")) return info.size();
    if (property == QLatin1String("isDir")) return info.isDir();
    if (property == QLatin1String("isFile")) return info.isFile();
    if (property == QLatin1String("isSymLink")) return info.isSymLink();
    if (property == QLatin1String("isReadable")) return info.isReadable();
    if (property == QLatin1String("isWritable")) return info.isWritable();
    if (property == QLatin1String("isExecutable")) return info.isExecutable();
    if (property == QLatin1String("lastModified")) return info.lastModified().toMSecsSinceEpoch();
    if (property == QLatin1String("absolutePath")) return info.absoluteFilePath();
    if (property == QLatin1String("owner")) return info.owner();
    *error = QStringLiteral("Unknown path property '%1'").arg(property);
    return QVariant();
}

// What a program wrote on one channel, up to MaxCapturedOutput bytes; the rest is dropped.
struct CapturedBytes
{
    QByteArray bytes;
    bool truncated = false;

    void take(const QByteArray &more)
    {
        const qint64 room = MaxCapturedOutput - bytes.size();
        if (more.size() > room) {
            bytes.append(more.constData(), int(qMax<qint64>(0, room)));
            truncated = true;
        } else {
            bytes.append(more);
        }
    }
    QString text() const
    {
        QString result = QString::fromLocal8Bit(bytes);
        if (truncated)
            result += QStringLiteral("\n[pravikserver: output beyond %1 MiB was discarded]\n").arg(MaxCapturedOutput >> 20);
        return result;
    }
};

struct CapturedOutput
{
    CapturedBytes standardOutput;
    CapturedBytes standardError;
};

// args: command (list: program and arguments), working folder, environment (map, added to
// the server's), timeout in ms (0: 60 s), merge standard error into output, run detached,
// text for standard input.
void executeCommand(QVariantList args, QObject *context, std::function<void(const Result &)> done)
{
    // The runner may put its connection handle first.
    if (args.size() == 8 && args.at(0).type() != QVariant::List && args.at(0).type() != QVariant::StringList)
        args.removeFirst();
    QStringList command;
    for (const QVariant &word : args.value(0).toList())
        command << word.toString();
    if (command.isEmpty() || command.first().isEmpty()) {
        done(Result::failure(QStringLiteral("executeCommand: no program given")));
        return;
    }
    const QString cwd = args.value(1).toString();
    const QVariantMap environmentEntries = args.value(2).toMap();
    int timeout = args.value(3).toInt();
    if (timeout <= 0)
        timeout = 60000;
    const bool merge = args.value(4).toBool();
    const bool detached = args.value(5).toBool();
    const QByteArray input = args.value(6).toString().toUtf8();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = environmentEntries.begin(); it != environmentEntries.end(); ++it)
        environment.insert(it.key(), it.value().toString());

    if (detached) {
        QProcess process;
        process.setProgram(command.first());
        process.setArguments(command.mid(1));
        process.setWorkingDirectory(cwd);
        process.setProcessEnvironment(environment);
        qint64 pid = 0;
        const bool started = process.startDetached(&pid);
        QVariantMap answer;
        answer.insert(QStringLiteral("started"), started);
        answer.insert(QStringLiteral("pid"), pid);
        answer.insert(QStringLiteral("error"), started ? QString() : process.errorString());
        done(QVariant(answer));
        return;
    }

    auto *process = new QProcess(context);
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    process->setWorkingDirectory(cwd);
    process->setProcessEnvironment(environment);
    if (merge)
        process->setProcessChannelMode(QProcess::MergedChannels);
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    auto output = std::make_shared<CapturedOutput>();
    const auto finish = [process, done, timedOut, answered, output](bool started) {
        if (*answered)
            return;
        *answered = true;
        output->standardOutput.take(process->readAllStandardOutput());
        output->standardError.take(process->readAllStandardError());
        QVariantMap answer;
        answer.insert(QStringLiteral("started"), started);
        answer.insert(QStringLiteral("exitCode"), started && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1);
        answer.insert(QStringLiteral("crashed"), started && process->exitStatus() == QProcess::CrashExit && !*timedOut);
        answer.insert(QStringLiteral("timedOut"), *timedOut);
        answer.insert(QStringLiteral("stdout"), output->standardOutput.text());
        answer.insert(QStringLiteral("stderr"), output->standardError.text());
        answer.insert(QStringLiteral("truncated"), output->standardOutput.truncated || output->standardError.truncated);
        answer.insert(QStringLiteral("error"), started && !*timedOut ? QString() : process->errorString());
        process->deleteLater();
        done(QVariant(answer));
    };
    // Read as it comes, so that what is beyond the limit is dropped at once instead of piling
    // up in QProcess's buffers until the program ends.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, output] { output->standardOutput.take(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, output] { output->standardError.take(process->readAllStandardError()); });
    QObject::connect(timer, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [finish] { finish(true); });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    process->start();
    if (!input.isEmpty())
        process->write(input);
    process->closeWriteChannel();
    timer->start(timeout);
}

Result downloadChunk(const QString &path, const QByteArray &offsetBytes)
{
    if (offsetBytes.size() != 8)
        return QVariant(QVariantList{QVariant(), QStringLiteral("Invalid offset")});
    const qint64 offset = qFromLittleEndian<qint64>(offsetBytes.constData());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVariant(QVariantList{QVariant(), QStringLiteral("Could not open file: '%1'").arg(path)});
    if (offset < 0 || offset > file.size() || !file.seek(offset))
        return QVariant(QVariantList{QVariant(), QStringLiteral("Offset %1 is outside '%2'").arg(offset).arg(path)});
    return QVariant(QVariantList{encodeChunk(file.read(ChunkSize)), QString()});
}

Result uploadChunk(const QString &path, const QString &chunk, bool append)
{
    QByteArray bytes;
    if (!decodeChunk(chunk, &bytes))
        return outcome(false, QStringLiteral("Upload failed: the chunk could not be decoded"));
    QFile file(path);
    if (!file.open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return outcome(false, QStringLiteral("Could not open file: '%1'").arg(path));
    if (file.write(bytes) != bytes.size())
        return outcome(false, QStringLiteral("Could not write '%1': %2").arg(path, file.errorString()));
    return outcome(true, QString());
}

Result createTextFile(const QString &path, const QString &text, const QString &encoding)
{
    QTextCodec *codec = QTextCodec::codecForName(encoding.isEmpty() ? QByteArray("UTF-8") : encoding.toLatin1());
    if (!codec)
        return outcome(false, QStringLiteral("Unknown text encoding '%1'").arg(encoding));
    QFile file(path);
    if (file.exists())
        return outcome(false, QStringLiteral("'%1' exists already").arg(path));
    if (!file.open(QIODevice::WriteOnly))
        return outcome(false, QStringLiteral("Could not create '%1': %2").arg(path, file.errorString()));
    const QByteArray bytes = codec->fromUnicode(text);
    if (file.write(bytes) != bytes.size())
        return outcome(false, QStringLiteral("Could not write '%1': %2").arg(path, file.errorString()));
    return outcome(true, QString());
}

} // namespace

QString encodeChunk(const QByteArray &bytes)
{
    return FileChunk::encode(bytes);
}

bool decodeChunk(const QString &text, QByteArray *bytes)
{
    return FileChunk::decode(text, bytes);
}

bool handles(const QString &name)
{
    static const QStringList names{
        QStringLiteral("pathExists"),       QStringLiteral("renamePath"),          QStringLiteral("createPath"),
        QStringLiteral("deletePath"),       QStringLiteral("createTextFile"),      QStringLiteral("deleteFile"),
        QStringLiteral("copyPath"),         QStringLiteral("getDirectoryContent"), QStringLiteral("getPathProperty"),
        QStringLiteral("getEnvironmentVariable"), QStringLiteral("getOSName"),   QStringLiteral("executeCommand"),
        QStringLiteral("downloadFileChunk"), QStringLiteral("uploadFileChunk"),
    };
    return names.contains(name);
}

static void runRequest(const QString &name, const QVariantList &args, QObject *context,
                       std::function<void(const FunctionCallResult<QVariant> &)> done)
{
    const QString first = args.value(0).toString();
    const QString second = args.value(1).toString();
    const bool flag = args.value(1).toBool();
    if (name == QLatin1String("executeCommand")) {
        executeCommand(args, context, std::move(done));
        return;
    }
    if (first.isEmpty() && name != QLatin1String("getOSName")) {
        done(Result::failure(QStringLiteral("%1: no path or name given").arg(name)));
        return;
    }
    if (name == QLatin1String("pathExists")) {
        done(QVariant(QFileInfo::exists(first)));
    } else if (name == QLatin1String("renamePath")) {
        if (QFileInfo::exists(second))
            done(outcome(false, QStringLiteral("'%1' exists already").arg(second)));
        else
            done(outcome(QDir().rename(first, second), QStringLiteral("Could not rename '%1' to '%2'").arg(first, second)));
    } else if (name == QLatin1String("createPath")) {
        // The flag asks for missing parent folders as well.
        const bool ok = flag ? QDir().mkpath(first) : QDir().mkdir(first);
        done(outcome(ok, QStringLiteral("Could not create folder '%1'").arg(first)));
    } else if (name == QLatin1String("deletePath")) {
        // The flag allows deleting a folder that is not empty.
        const QFileInfo info(first);
        bool ok = false;
        if (!info.isDir())
            ok = false;
        else if (flag)
            ok = QDir(first).removeRecursively();
        else
            ok = QDir().rmdir(first);
        done(outcome(ok, info.isDir() ? QStringLiteral("Could not delete folder '%1'").arg(first)
                                      : QStringLiteral("'%1' is not a folder").arg(first)));
    } else if (name == QLatin1String("createTextFile")) {
        done(createTextFile(first, second, args.value(2).toString()));
    } else if (name == QLatin1String("deleteFile")) {
        const bool ok = QFileInfo(first).isFile() && QFile::remove(first);
        done(outcome(ok, QStringLiteral("Could not delete file '%1'").arg(first)));
    } else if (name == QLatin1String("copyPath")) {
        // The flag allows replacing existing files.
        QString error;
        if (!QFileInfo::exists(first))
            done(outcome(false, QStringLiteral("'%1' does not exist").arg(first)));
        else
            done(outcome(copyRecursively(first, second, args.value(2).toBool(), &error), error));
    } else if (name == QLatin1String("getDirectoryContent")) {
        // The flag lists the whole tree, as paths relative to the folder.
        const QDir dir(first);
        if (!QFileInfo(first).isDir()) {
            done(outcome(false, QStringList(), QStringLiteral("'%1' is not a folder").arg(first)));
            return;
        }
        QStringList entries;
        QDirIterator it(first, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        flag ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext())
            entries << dir.relativeFilePath(it.next());
        entries.sort();
        done(outcome(true, entries, QString()));
    } else if (name == QLatin1String("getPathProperty")) {
        QString error;
        const QVariant value = pathProperty(first, second, &error);
        done(outcome(error.isEmpty(), value, error));
    } else if (name == QLatin1String("getEnvironmentVariable")) {
        done(QVariant(QString::fromLocal8Bit(qgetenv(first.toLocal8Bit().constData()))));
    } else if (name == QLatin1String("getOSName")) {
        done(QVariant(QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux") : QSysInfo::kernelType()));
    } else if (name == QLatin1String("downloadFileChunk")) {
        done(downloadChunk(first, args.value(1).toByteArray()));
    } else if (name == QLatin1String("uploadFileChunk")) {
        done(uploadChunk(first, second, args.value(2).toBool()));
    } else {
        done(Result::failure(QStringLiteral("Unknown file request \"%1\"").arg(name)));
    }
}

void handle(const QString &name, const QVariantList &args, QObject *context, QThreadPool *pool,
            std::function<void(const FunctionCallResult<QVariant> &)> done)
{
    if (!pool || name == QLatin1String("executeCommand")) {
        runRequest(name, args, context, std::move(done));
        return;
    }
    pool->start([name, args, context, done] {
        runRequest(name, args, nullptr, [context, done](const FunctionCallResult<QVariant> &result) {
            QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
        });
    });
}

} // namespace Pravik::FileService
