/*
 * Gathers a run's artifacts beside the script. Screen videos are started through a capture library
 * loaded at run time. Failure screenshots and per-action trace pictures are fetched from the AUT
 * through m_callAut, and UI coverage streams are exported at the end. Trace pictures arrive either
 * unasked from the AUT's hook after each action, once started and claimed through m_sentPictures,
 * or are grabbed by the runner and encoded on background threads. settleVideos and settleTrace
 * close each test case: a passing case's held videos are deleted, as are its trace pictures when
 * the trace mode keeps them only on failure.
 */
#include "runner/runartifacts.h"

#include "runner/applicationcontexts.h"
#include "runner/console.h"
#include "runner/runconfiguration.h"
#include "runner/runnersocketinterface.h"
#include "ipc/tracemessages.h"
#include "video/screenshotreply.h"

#include "screencapture/screencaptureentry.h"

#include "interpreter/backgroundtask.h"
#include "shared/filereplacement.h"
#include "testlib/testresult.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

#include <dlfcn.h>

// Warnings are on by default; debug records need the category to be enabled.
Q_LOGGING_CATEGORY(artifactsTrace, "pravik.runner.artifacts", QtWarningMsg)

namespace Pravik {

namespace {

// The application's name as a part of a file name.
QString fileNamePart(const QString &autName)
{
    // completeBaseName drops only the last suffix: "/opt/calc.v2.exe" gives "calc.v2", and "my
    // app.sh" ends up as "my_app".
    const QString name = QFileInfo(autName).completeBaseName();
    QString base;
    base.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const ushort u = name.at(i).unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
                           || u == '.' || u == '-';
        base += plain ? name.at(i) : QLatin1Char('_');
        // One character, one '_', also beyond the 16-bit range.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
    }
    // A name with nothing left, such as ".bashrc" whose complete base name is empty, falls back to
    // "aut".
    return base.isEmpty() ? QStringLiteral("aut") : base;
}

// "<kind>_<aut>_<n>.png" with the first n after *last that names no file yet.
QString picturePath(const QDir &directory, const char *kind, const QString &autName, int *last)
{
    const QString base = fileNamePart(autName);
    // Counting starts after *last and probes the file system until a name is free. For "calc" with
    // failure_calc_1.png present and last 0, the result is failure_calc_2.png and last becomes 2.
    for (int n = *last + 1;; ++n) {
        const QString path = directory.filePath(QStringLiteral("%1_%2_%3.png").arg(QLatin1String(kind), base).arg(n));
        if (!QFileInfo::exists(path)) {
            *last = n;
            return path;
        }
    }
}

QString screenshotPath(const QDir &directory, const QString &autName)
{
    // A fresh counter on each call, so the free number is found again by probing from 1.
    int last = 0;
    return picturePath(directory, "failure", autName, &last);
}

// Whole or not at all: a full disk leaves no cut-off picture behind.
// quality: Qt's scale, where higher compresses less and faster; -1 is the default.
bool savePng(const QImage &image, const QString &path, QString *reason, int quality = -1)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory first, so FileReplacement is reached only with a complete
    // picture. When encoding fails, reason stays empty and callers fall back to the path alone.
    return image.save(&buffer, "PNG", quality) && FileReplacement::replace(path, content, reason);
}

// The screen capture library's entry, loaded from the runner library's own folder on first
// use; null with the reason in error when it cannot be loaded.
VideoCaptureEntry videoCaptureEntry(QString *error)
{
    static VideoCaptureEntry s_entry = nullptr;
    static QString s_error;
    // The load is attempted once per process; a library that failed to load is not tried again,
    // and its error is reported on each later call.
    static bool s_tried = false;
    if (!s_tried) {
        s_tried = true;
        Dl_info info{};
        // dladdr on this very function finds the shared object that contains this code, and the
        // capture library is looked for in that object's folder.
        const QString directory = dladdr(reinterpret_cast<void *>(&videoCaptureEntry), &info) && info.dli_fname
                                      ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                                      : QString();
        const QString path = directory + QLatin1Char('/') + QLatin1String(VideoCaptureLibrary);
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        // dlsym is tried only when dlopen succeeded, so s_entry stays null after a failed open.
        if (handle)
            s_entry = reinterpret_cast<VideoCaptureEntry>(dlsym(handle, VideoCaptureEntryName));
        if (!s_entry)
            s_error = QStringLiteral("Screen video is not available: %1").arg(QString::fromLocal8Bit(dlerror()));
    }
    *error = s_error;
    return s_entry;
}

bool reportExport(const UiCoverageStores::ExportResult &result, TestResult *testResult)
{
    // An export with error text counts as failed, and nothing is attached for it.
    if (!result.error.isEmpty()) {
        Console::printError(QStringLiteral("Failed to export coverage results: ") + result.error);
        return false;
    }
    if (testResult)
        testResult->addAttachment(QStringLiteral("GUI Coverage Result"), result.filePath, LineInfo());
    return true;
}

} // namespace

RunArtifacts::RunArtifacts(const RunConfiguration &configuration, const ApplicationContexts &contexts,
                           AutCall callAut)
    : m_config(configuration)
    , m_contexts(contexts)
    , m_callAut(std::move(callAut))
{
}

RunArtifacts::~RunArtifacts()
{
    // The text names the runner, whose end this is.
    if (!m_coverage.isEmpty())
        qCWarning(artifactsTrace, "Runner::~Runner: Some UI Coverage results where not exported");
}

FunctionCallResult<QSharedPointer<BackgroundTask>> RunArtifacts::recordScreen(
    const SharedPtr<ApplicationContext> &context, QIODevice *output, QObject *parent, QThread *thread)
{
    using Result = FunctionCallResult<QSharedPointer<BackgroundTask>>;
    // Without a context, the current AUT is recorded.
    const SharedPtr<ApplicationContext> target = context ? context : m_contexts.current();
    if (target && target->videoCapture) {
        // On each early refusal, output is deleted here, so the caller gives up output when
        // calling this.
        delete output;
        return Result::failure(QStringLiteral("AUT is already recording the screen contents"));
    }
    if (!target || target->appid < 0 || !target->socket) {
        delete output;
        return Result::failure(QStringLiteral("No application to record"));
    }
    QString error;
    const VideoCaptureEntry startCapture = videoCaptureEntry(&error);
    if (!startCapture) {
        delete output;
        return Result::failure(error);
    }
    const FunctionCallResult<BackgroundTask *> started = startCapture(
        output, target, target->socket->peerHost(), target->socket->peerPort(), parent, thread);
    if (started.failed())
        return Result::failure(started.errorText());
    // The task is stored in the context, so a later recordScreen for the same AUT is refused and
    // stopVideoCapture can find the task.
    const QSharedPointer<BackgroundTask> task(started.value(), [](BackgroundTask *done) { delete done; });
    target->videoCapture = task;
    return Result(task);
}

void RunArtifacts::stopVideoCapture(const SharedPtr<ApplicationContext> &context, const QString &reason,
                                    const std::vector<LineInfo> &callStack, bool applicationEnded)
{
    if (!context || !context->videoCapture)
        return;
    // Released first: stopping may re-enter the runner, which must not stop it twice.
    const QSharedPointer<BackgroundTask> capture = context->videoCapture;
    context->videoCapture.reset();
    // An AUT that has already ended takes a different stop path from one that is still running.
    if (applicationEnded)
        capture->stopAfterApplicationEnd(reason, callStack);
    else
        capture->stop(reason, callStack);
}

void RunArtifacts::stopScreenRecordings(const QString &reason, const std::vector<LineInfo> &callStack)
{
    // The list is copied first, so contexts removed while a capture stops do not disturb the loop.
    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    for (const SharedPtr<ApplicationContext> &context : contexts)
        stopVideoCapture(context, reason, callStack);
}

void RunArtifacts::addVideo(TestResult *result, const QString &description, const QString &filePath,
                            const LineInfo &location, const QDateTime &stoppedAt, int durationMs)
{
    // When passing videos are not kept, each video waits for the test case's verdict in
    // settleVideos; otherwise it is attached at once.
    if (!m_config.keepPassingVideos) {
        m_pendingVideos.push_back(PendingVideo{description, filePath, location, stoppedAt, durationMs});
        return;
    }
    if (result)
        result->addVideo(description, filePath, location, stoppedAt, durationMs);
}

void RunArtifacts::settleVideos(TestResult *result, bool failed)
{
    // The pending list is emptied before the loop, so each video is settled once even if this is
    // called again.
    const std::vector<PendingVideo> videos = std::exchange(m_pendingVideos, {});
    for (const PendingVideo &video : videos) {
        // A failure with a result attaches the video. A pass, or a failure with no result to
        // attach to, deletes the file.
        if (failed && result)
            result->addVideo(video.description, video.filePath, video.location, video.stoppedAt, video.durationMs);
        else if (!QFile::remove(video.filePath))
            qCWarning(artifactsTrace).noquote() << "Could not delete the video of a passing test case"
                                                << video.filePath;
    }
}

void RunArtifacts::attachFailureScreenshot(TestResult *result, const LineInfo &location)
{
    // A screenshot requires the setting, a result, and no screenshot already in progress.
    if (!m_config.failureScreenshots || !result || m_takingFailureScreenshot)
        return;
    const SharedPtr<ApplicationContext> context = m_contexts.current();
    // Only the current AUT with an open connection can be asked for its windows.
    if (!context || context->appid < 0 || !context->socket || !context->socket->isOpen())
        return;
    // The call below serves other messages while it waits; a failure among them must not
    // ask again.
    m_takingFailureScreenshot = true;
    const FunctionCallResult<QImage> picture = grabWindows(context);
    m_takingFailureScreenshot = false;
    if (picture.failed()) {
        qCDebug(artifactsTrace).noquote() << "No screenshot of" << context->name << "for the failure:"
                                          << picture.errorText();
        return;
    }
    const QImage &image = picture.value();
    const QDir directory(m_config.resultDirectory.isEmpty() ? QDir::currentPath() : m_config.resultDirectory);
    // A folder that cannot be created means no screenshot and no warning.
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath()))
        return;
    const QString path = screenshotPath(directory, context->name);
    QString reason;
    // A picture that cannot be saved becomes a warning in the result, with the reason when there
    // is one.
    if (!savePng(image, path, &reason)) {
        result->addResult(ResultType::Warning, QStringLiteral("Could not save the screenshot of the failure"),
                          reason.isEmpty() ? path : path + QStringLiteral(": ") + reason, location, QString(), -1);
        return;
    }
    result->addAttachment(QStringLiteral("Screenshot of '%1' at the failure").arg(context->name), path, location);
}

FunctionCallResult<QImage> RunArtifacts::grabWindows(const SharedPtr<ApplicationContext> &context)
{
    // A failed call is turned into a failed reply, so screenshotFromReply yields the single error
    // path for both cases.
    const FunctionCallResult<QVariant> answer = m_callAut(context->appid, QStringLiteral("rawScreenshot"), {0});
    const FunctionCallResult<Screenshot> picture = screenshotFromReply(
        answer.failed() ? FunctionCallResult<ArgumentList>::failure(QStringLiteral("The call failed"))
                        : ArgumentList{answer.value()});
    if (picture.failed())
        return FunctionCallResult<QImage>::failure(picture.errorText());
    return picture.value().image;
}

QString RunArtifacts::tracePicture(TestResult *result, const QString &action)
{
    // With tracing off or no result, no picture is taken and an empty path is returned.
    if (m_config.trace == TraceMode::Off || !result)
        return QString();
    const SharedPtr<ApplicationContext> context = m_contexts.current();
    if (!context || context->appid < 0 || !context->socket || !context->socket->isOpen())
        return QString();
    QString path;
    // A picture sent by the hook is preferred; the runner grabs one itself only when
    // claimSentPicture declines.
    if (claimSentPicture(result, context, action, &path))
        return path;
    // The action did not reach the application (refused by the runner), or its hook sends no
    // pictures: one is asked for now.
    QString reason;
    const FunctionCallResult<QImage> picture = grabWindows(context);
    if (picture.failed()) {
        // An action that ended the application (closing its last window) leaves nothing to show.
        if (!context->socket->isOpen())
            return QString();
        reason = picture.errorText();
    } else {
        path = nextTracePath(&reason, context->name);
        if (!path.isEmpty())
            saveInBackground(picture.value(), path);
    }
    // An empty path here means the grab failed with the AUT still connected, or nextTracePath
    // found no folder.
    if (path.isEmpty()) {
        warnAboutTrace(result, QStringLiteral("Could not take the trace picture after %1").arg(action), reason);
        return QString();
    }
    // Every picture path is kept so that settleTrace can keep or delete it with the test case's
    // verdict.
    m_tracePictures << path;
    return path;
}

bool RunArtifacts::claimSentPicture(TestResult *result, const SharedPtr<ApplicationContext> &context,
                                    const QString &action, QString *path)
{
    const int appid = context->appid;
    // An AUT whose hook refused to start is never asked again; settleTrace does not clear this
    // set.
    if (m_traceUnsupported.contains(appid))
        return false;
    const auto traced = m_tracedActions.constFind(appid);
    // An unchanged action count means no new action reached the AUT since the last claim. With 5
    // claimed and still 5, the caller grabs a picture instead.
    if (traced != m_tracedActions.constEnd() && traced.value() == context->inputActions)
        return false;
    QString reason;
    if (traced == m_tracedActions.constEnd()) {
        // The application's first picture in this test case: its hook takes it now, and one
        // after each later action without being asked.
        const FunctionCallResult<QVariant> started =
            m_callAut(appid, TraceMessages::StartName, {QVariant(int(context->inputActions))});
        if (started.failed() || !started.value().toBool()) {
            m_traceUnsupported << appid;
            return false;
        }
        m_sentPictures.start(appid, context->inputActions);
    }
    // Recording the count stops a second claim for the same action.
    m_tracedActions.insert(appid, context->inputActions);
    *path = nextTracePath(&reason, context->name);
    // Returning true without a path still keeps the caller from grabbing a picture; the warning
    // has already been given.
    if (path->isEmpty()) {
        warnAboutTrace(result, QStringLiteral("Could not take the trace picture after %1").arg(action), reason);
        return true;
    }
    // The claim ties this path and action to the picture the hook sends for this action count.
    m_sentPictures.claim(appid, context->inputActions, *path, action);
    return true;
}

QString RunArtifacts::nextTracePath(QString *reason, const QString &autName)
{
    // The folder's existing trace_* names are read once per test case; settleTrace resets this.
    if (!m_traceFolderRead) {
        const QDir directory(m_config.resultDirectory.isEmpty() ? QDir::currentPath() : m_config.resultDirectory);
        if (!directory.exists() && !QDir().mkpath(directory.absolutePath())) {
            *reason = QStringLiteral("Cannot create the folder ") + directory.absolutePath();
            return QString();
        }
        const QStringList names = directory.entryList({QStringLiteral("trace_*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
        m_traceFiles = QSet<QString>(names.begin(), names.end());
        m_traceFolder = directory.path();
        // A trailing '/' lets folder and file name be joined by plain concatenation.
        if (!m_traceFolder.endsWith(QLatin1Char('/')))
            m_traceFolder += QLatin1Char('/');
        m_traceFolderRead = true;
    }
    // Named as picturePath() would, against the folder's files read once rather than asking
    // the file system for each picture.
    auto base = m_traceFileBases.constFind(autName);
    // Each AUT's name prefix is built once and cached.
    if (base == m_traceFileBases.constEnd())
        base = m_traceFileBases.insert(autName, QStringLiteral("trace_") + fileNamePart(autName) + QLatin1Char('_'));
    // The number is shared by all AUTs and is not reset by settleTrace, so it only grows over the
    // run. trace_calc_4.png may be followed by trace_editor_5.png. New names therefore need not be
    // added to m_traceFiles.
    for (int n = m_traceNumber + 1;; ++n) {
        const QString name = base.value() + QString::number(n) + QStringLiteral(".png");
        if (!m_traceFiles.contains(name)) {
            m_traceNumber = n;
            return m_traceFolder + name;
        }
    }
}

void RunArtifacts::receiveTracePicture(const SharedPtr<ApplicationContext> &sender, const ArgumentList &args)
{
    std::vector<TraceMessages::Picture> pictures;
    // Pictures from an unknown sender or with undecodable arguments are dropped with a warning.
    if (!sender || sender->appid < 0 || !TraceMessages::decodePictures(args, &pictures)) {
        qCWarning(artifactsTrace, "A malformed trace picture was ignored");
        return;
    }
    for (const TraceMessages::Picture &picture : pictures)
        m_sentPictures.receive(sender->appid, picture);
}

void RunArtifacts::warnAboutTrace(TestResult *result, const QString &message, const QString &reason)
{
    qCDebug(artifactsTrace).noquote() << message << reason;
    // Only the first trace warning of a test case goes into the result; later ones reach the debug
    // log only, until settleTrace resets the flag.
    if (m_traceWarned || !result)
        return;
    m_traceWarned = true;
    result->addResult(ResultType::Warning, message, reason, LineInfo(), QString(), -1);
}

// Encoding a picture takes longer than most actions: it is done beside the script, a few at a
// time, so that a test of many quick actions waits for it only when it falls behind.
void RunArtifacts::saveInBackground(const QImage &image, const QString &path)
{
    constexpr size_t MaximumPending = 3;
    // At three writes pending, the oldest is waited for; get() leaves its future invalid.
    if (m_pendingTraceWrites.size() >= MaximumPending)
        takeTraceWrite(m_pendingTraceWrites.front().get());
    // Only the leading invalid futures are dropped, which is exactly the one just taken, so order
    // is kept.
    m_pendingTraceWrites.erase(m_pendingTraceWrites.begin(),
                               std::find_if(m_pendingTraceWrites.begin(), m_pendingTraceWrites.end(),
                                            [](const std::future<TraceWrite> &write) { return write.valid(); }));
    // The lambda captures its own copies of image and path, and std::launch::async runs it on a
    // separate thread.
    m_pendingTraceWrites.push_back(std::async(std::launch::async, [image, path] {
        TraceWrite write{path, QString()};
        // Fast compression: the pictures are many, and only a failing test case's are kept.
        if (!savePng(image, path, &write.error, 80))
            write.error = write.error.isEmpty() ? path : path + QStringLiteral(": ") + write.error;
        return write;
    }));
}

void RunArtifacts::takeTraceWrite(TraceWrite write)
{
    // Successful writes are simply dropped; failures wait for settleTrace.
    if (!write.error.isEmpty())
        m_failedTraceWrites.push_back(std::move(write));
}

void RunArtifacts::settleTrace(TestResult *result, bool failed, bool waitForPictures)
{
    // Every background write is waited for before the test case is settled.
    for (std::future<TraceWrite> &pending : m_pendingTraceWrites) {
        if (pending.valid())
            takeTraceWrite(pending.get());
    }
    m_pendingTraceWrites.clear();
    // Each failed write is warned about, its partial file removed, and it is forgotten by both the
    // list and the result's steps.
    for (const TraceWrite &write : std::exchange(m_failedTraceWrites, {})) {
        warnAboutTrace(result, QStringLiteral("Could not save a trace picture"), write.error);
        QFile::remove(write.path);
        m_tracePictures.removeAll(write.path);
        if (result)
            result->forgetStepPicture(write.path);
    }
    // Pictures are kept for a failing test case, or whenever the trace mode is not OnFailure.
    const bool keep = failed || m_config.trace != TraceMode::OnFailure;
    if (keep) {
        // The pictures after the last actions may still be on their way; the hook answers once
        // it has sent them. One whose application has gone never comes.
        for (const int appid : m_sentPictures.waitingApplications()) {
            const SharedPtr<ApplicationContext> context = m_contexts.find(appid);
            // A flush is asked for only when waiting is wanted and the AUT is still connected; its
            // answer follows the pictures it sent.
            if (waitForPictures && context->appid == appid && context->socket && context->socket->isOpen())
                m_callAut(appid, TraceMessages::FlushName, {});
        }
        for (const TracePictures::Written &written : m_sentPictures.writeClaimed()) {
            if (written.error.isEmpty()) {
                m_tracePictures << written.path;
                continue;
            }
            const SharedPtr<ApplicationContext> context = m_contexts.find(written.appid);
            // A picture missing because its AUT ended gets that reason instead of the raw error.
            const bool ended = context->appid != written.appid || !context->socket || !context->socket->isOpen();
            warnAboutTrace(result, QStringLiteral("Could not take the trace picture after %1").arg(written.action),
                           ended && written.missing ? QStringLiteral("the application ended before it sent the picture")
                                                    : written.error);
            QFile::remove(written.path);
            if (result)
                result->forgetStepPicture(written.path);
        }
    }
    // The next test case starts the hooks' pictures afresh.
    const bool claimed = !m_tracedActions.isEmpty();
    m_sentPictures.clear();
    m_tracedActions.clear();
    m_traceFolderRead = false;
    m_traceFiles.clear();
    const QStringList pictures = std::exchange(m_tracePictures, {});
    m_traceWarned = false;
    if (keep)
        return;
    for (const QString &path : pictures) {
        if (!QFile::remove(path))
            qCWarning(artifactsTrace).noquote() << "Could not delete the trace picture of a passing test case" << path;
    }
    // The result's step pictures are cleared only when the test case had claimed or taken any.
    if (result && (claimed || !pictures.isEmpty()))
        result->clearStepPictures();
}

void RunArtifacts::receiveCoverage(int appid, UIAbstraction::StreamType type, const QByteArray &data)
{
    // Named while the context is there: an application's store outlives its connection.
    if (!m_coverage.hasApplicationName(appid)) {
        // The store is named once, from a context with a non-empty name.
        if (const SharedPtr<ApplicationContext> context = m_contexts.find(appid); context && !context->name.isEmpty())
            m_coverage.setApplicationName(appid, context->name);
    }
    m_coverage.receive(appid, type, data);
}

bool RunArtifacts::exportCoverage(TestResult *result)
{
    // With UI coverage on, each AUT is flushed before exporting, so its last batch is included.
    if (m_config.uiCoverage) {
        // The hook describes new elements a batch at a time; what it has not sent yet would be
        // missing from the reports. Its answer comes after the records it sends for the call.
        const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
        for (const SharedPtr<ApplicationContext> &context : contexts)
            m_callAut(context->appid, QStringLiteral("flushUiCoverage"), {});
    }
    const QList<UiCoverageStores::ExportResult> results = m_coverage.exportAll(m_config.resultDirectory);
    bool exportedAll = true;
    for (const UiCoverageStores::ExportResult &exported : results)
        exportedAll = reportExport(exported, result) && exportedAll;
    return exportedAll;
}

} // namespace Pravik
