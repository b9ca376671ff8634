#include "runner/runartifacts.h"

#include "runner/applicationcontexts.h"
#include "runner/console.h"
#include "runner/runconfiguration.h"
#include "runner/runnersocketinterface.h"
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
#include <QRegularExpression>

#include <utility>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(artifactsTrace, "pravik.runner.artifacts", QtWarningMsg)

namespace Pravik {

namespace {

QString screenshotPath(const QDir &directory, const QString &autName)
{
    QString base = QFileInfo(autName).completeBaseName();
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral("aut");
    for (int n = 1;; ++n) {
        const QString path = directory.filePath(QStringLiteral("failure_%1_%2.png").arg(base).arg(n));
        if (!QFileInfo::exists(path))
            return path;
    }
}

// The screen capture library's entry, loaded from the runner library's own folder on first
// use; null with the reason in error when it cannot be loaded.
VideoCaptureEntry videoCaptureEntry(QString *error)
{
    static VideoCaptureEntry s_entry = nullptr;
    static QString s_error;
    static bool s_tried = false;
    if (!s_tried) {
        s_tried = true;
        Dl_info info{};
        const QString directory = dladdr(reinterpret_cast<void *>(&videoCaptureEntry), &info) && info.dli_fname
                                      ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                                      : QString();
        const QString path = directory + QLatin1Char('/') + QLatin1String(VideoCaptureLibrary);
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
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
    const SharedPtr<ApplicationContext> target = context ? context : m_contexts.current();
    if (target && target->videoCapture) {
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
    if (applicationEnded)
        capture->stopAfterApplicationEnd(reason, callStack);
    else
        capture->stop(reason, callStack);
}

void RunArtifacts::stopScreenRecordings(const QString &reason, const std::vector<LineInfo> &callStack)
{
    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    for (const SharedPtr<ApplicationContext> &context : contexts)
        stopVideoCapture(context, reason, callStack);
}

void RunArtifacts::addVideo(TestResult *result, const QString &description, const QString &filePath,
                            const LineInfo &location, const QDateTime &stoppedAt, int durationMs)
{
    if (!m_config.keepPassingVideos) {
        m_pendingVideos.push_back(PendingVideo{description, filePath, location, stoppedAt, durationMs});
        return;
    }
    if (result)
        result->addVideo(description, filePath, location, stoppedAt, durationMs);
}

void RunArtifacts::settleVideos(TestResult *result, bool failed)
{
    const std::vector<PendingVideo> videos = std::exchange(m_pendingVideos, {});
    for (const PendingVideo &video : videos) {
        if (failed && result)
            result->addVideo(video.description, video.filePath, video.location, video.stoppedAt, video.durationMs);
        else if (!QFile::remove(video.filePath))
            qCWarning(artifactsTrace).noquote() << "Could not delete the video of a passing test case"
                                                << video.filePath;
    }
}

void RunArtifacts::attachFailureScreenshot(TestResult *result, const LineInfo &location)
{
    if (!m_config.failureScreenshots || !result || m_takingFailureScreenshot)
        return;
    const SharedPtr<ApplicationContext> context = m_contexts.current();
    if (!context || context->appid < 0 || !context->socket || !context->socket->isOpen())
        return;
    // The call below serves other messages while it waits; a failure among them must not
    // ask again.
    m_takingFailureScreenshot = true;
    const FunctionCallResult<QVariant> answer = m_callAut(context->appid, QStringLiteral("rawScreenshot"), {0});
    m_takingFailureScreenshot = false;
    const FunctionCallResult<Screenshot> picture = screenshotFromReply(
        answer.failed() ? FunctionCallResult<ArgumentList>::failure(QStringLiteral("The call failed"))
                        : ArgumentList{answer.value()});
    if (picture.failed()) {
        qCDebug(artifactsTrace).noquote() << "No screenshot of" << context->name << "for the failure:"
                                          << picture.errorText();
        return;
    }
    const QImage &image = picture.value().image;
    const QDir directory(m_config.resultDirectory.isEmpty() ? QDir::currentPath() : m_config.resultDirectory);
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath()))
        return;
    const QString path = screenshotPath(directory, context->name);
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    // Whole or not at all: a full disk leaves no cut-off picture attached to the report.
    if (!image.save(&buffer, "PNG") || !FileReplacement::replace(path, content, &reason)) {
        result->addResult(ResultType::Warning, QStringLiteral("Could not save the screenshot of the failure"),
                          reason.isEmpty() ? path : path + QStringLiteral(": ") + reason, location, QString(), -1);
        return;
    }
    result->addAttachment(QStringLiteral("Screenshot of '%1' at the failure").arg(context->name), path, location);
}

void RunArtifacts::receiveCoverage(int appid, UIAbstraction::StreamType type, const QByteArray &data)
{
    // Named while the context is there: an application's store outlives its connection.
    if (!m_coverage.hasApplicationName(appid)) {
        if (const SharedPtr<ApplicationContext> context = m_contexts.find(appid); context && !context->name.isEmpty())
            m_coverage.setApplicationName(appid, context->name);
    }
    m_coverage.receive(appid, type, data);
}

bool RunArtifacts::exportCoverage(TestResult *result)
{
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
