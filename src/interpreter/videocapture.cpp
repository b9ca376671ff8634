#include "interpreter/videocapture.h"

#include "interpreter/backgroundtask.h"
#include "interpreter/interpreter.h"
#include "interpreter/runnerapplications.h"
#include "interpreter/runnerartifacts.h"
#include "interpreter/scriptapi.h"
#include "testlib/testresult.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace Pravik {

namespace {

// A file of its own for the video: test-case runners that run at once (--jobs) share the
// result folder, so a name is only taken by creating the file, never by looking first.
QFile *createVideoFile(const QDir &directory, const QString &autName, QString *error)
{
    QString base = QFileInfo(autName).completeBaseName();
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral("aut");
    for (int n = 1;; ++n) {
        const QString path = directory.filePath(QStringLiteral("video_%1_%2.mp4").arg(base).arg(n));
        auto file = std::make_unique<QFile>(path);
        // Unbuffered: FFmpeg buffers already, and a write the disk refuses must fail at once,
        // with the system's reason, not later in a flush that has lost it.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return file.release();
        if (!QFileInfo::exists(path)) {
            *error = QStringLiteral("Cannot create video file '%1': %2").arg(path, file->errorString());
            return nullptr;
        }
    }
}

} // namespace

FunctionCallResult<void> startVideoCapture(SharedPtr<ApplicationContext> context, Interpreter *interpreter)
{
    if (!interpreter || !interpreter->runner().applications || !interpreter->runner().artifacts)
        return FunctionCallResult<void>::failure(QStringLiteral("No script interpreter with a runner is available"));
    RunnerArtifacts *artifacts = interpreter->runner().artifacts;
    if (!context || context->appid < 0)
        context = interpreter->runner().applications->applicationContext(QString());
    if (!context || context->appid < 0)
        return FunctionCallResult<void>::failure(QStringLiteral("No application to record"));

    const QString resultDirectory = artifacts->resultDirectory();
    const QDir directory(resultDirectory.isEmpty() ? QDir::currentPath() : resultDirectory);
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath()))
        return FunctionCallResult<void>::failure(
            QStringLiteral("Cannot create the result directory '%1'").arg(directory.absolutePath()));
    QString createError;
    QFile *file = createVideoFile(directory, context->name, &createError);
    if (!file)
        return FunctionCallResult<void>::failure(createError);
    const QString path = file->fileName();
    // The video's time 0: its muxer or recorder starts its clock as the capture starts.
    const QDateTime startedAt = QDateTime::currentDateTime();
    // The capture owns the file from here on, also when it fails to start.
    FunctionCallResult<QSharedPointer<BackgroundTask>> started = artifacts->recordScreen(context, file);
    if (started.failed()) {
        // Nothing was recorded; the file the capture was given must not pass for a video.
        QFile::remove(path);
        return FunctionCallResult<void>::failure(started.errorText());
    }
    const QSharedPointer<BackgroundTask> &task = started.value();
    if (!task)
        return FunctionCallResult<void>::failure(QStringLiteral("The runner started no screen recording"));

    TestResult *result = interpreter->testResult();
    const QString autName = context->name;
    // Tied to the script API object: a recording that outlives the interpreter attaches nothing.
    QObject::connect(task.data(), &BackgroundTask::stopped, interpreter->api(),
                     [artifacts, result, path, autName, startedAt](const FunctionCallResult<void> &outcome,
                                                                   const QString &message,
                                                                   const std::vector<LineInfo> &callStack) {
                         const LineInfo where = callStack.empty() ? LineInfo() : callStack.front();
                         if (outcome.failed() && result)
                             result->addResult(ResultType::Warning,
                                               QStringLiteral("Video capture of '%1' failed").arg(autName),
                                               outcome.errorText(), where, QString(), -1);
                         const QFileInfo video(path);
                         if (video.exists() && video.size() > 0) {
                             const QDateTime stoppedAt = QDateTime::currentDateTime();
                             artifacts->addVideoAttachment(result,
                                                           QStringLiteral("Video of '%1' (%2)").arg(autName, message),
                                                           path, where, stoppedAt, int(startedAt.msecsTo(stoppedAt)));
                         } else {
                             QFile::remove(path);
                         }
                     });
    return FunctionCallResult<void>();
}

} // namespace Pravik
