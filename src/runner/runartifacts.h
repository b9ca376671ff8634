#pragma once

#include "runner/runnerexport.h"
#include "runner/tracepictures.h"
#include "runner/uicoveragestores.h"

#include "interpreter/applicationcontext.h"
#include "ipc/argumentlist.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"
#include "testlib/lineinfo.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <future>
#include <vector>

class QIODevice;
class QObject;
class QThread;

namespace Pravik {

class ApplicationContexts;
class BackgroundTask;
class TestResult;
struct RunConfiguration;

// What a run leaves beside its report: the AUTs' screen videos (those of a passing test case
// held back until its verdict, unless passing videos are kept), a screenshot at each failure,
// and the GUI coverage stores with the reports written from them. The test result to attach
// to is handed to each operation: the run's result comes and goes, this service stays.
class PRAVIK_RUNNER_EXPORT RunArtifacts
{
public:
    // A blocking call to an AUT: its answer, or why there is none.
    using AutCall = std::function<FunctionCallResult<QVariant>(int appid, const QString &name, const ArgumentList &args)>;

    // Reads configuration and contexts as they are at each use; both outlive the service.
    RunArtifacts(const RunConfiguration &configuration, const ApplicationContexts &contexts, AutCall callAut);
    // Warns about coverage that was never exported.
    ~RunArtifacts();
    RunArtifacts(const RunArtifacts &) = delete;
    RunArtifacts &operator=(const RunArtifacts &) = delete;

    // A recording of context's screen (the current AUT's when null) into output, which the
    // capture owns also when it does not start; the capture's worker runs in thread.
    FunctionCallResult<QSharedPointer<BackgroundTask>>
    recordScreen(const SharedPtr<ApplicationContext> &context, QIODevice *output, QObject *parent, QThread *thread);
    // applicationEnded: the AUT's process or connection is gone, so no stop can be confirmed.
    void stopVideoCapture(const SharedPtr<ApplicationContext> &context, const QString &reason,
                          const std::vector<LineInfo> &callStack, bool applicationEnded = false);
    // Stops and releases every listed AUT's video capture.
    void stopScreenRecordings(const QString &reason, const std::vector<LineInfo> &callStack = {});
    // A finished video: attached at once when passing videos are kept, else held back until
    // settleVideos().
    void addVideo(TestResult *result, const QString &description, const QString &filePath, const LineInfo &location,
                  const QDateTime &stoppedAt, int durationMs);
    // At the end of a test case: the held-back videos are attached to result when the test
    // case failed and deleted when it passed.
    void settleVideos(TestResult *result, bool failed);

    // A picture of the current AUT beside a failed check, saved into the result directory and
    // attached to result; nothing when screenshots are off or there is no AUT to ask.
    void attachFailureScreenshot(TestResult *result, const LineInfo &location);

    // With --trace: a picture of the current AUT's windows after the input action, saved into
    // the result directory; its absolute path, or empty when the trace is off or no picture
    // could be taken (said once per test case as a warning in result). The hook sends the
    // picture of an action that reached it on its own, after the action's answer: the path is
    // where it will be written once the test case's verdict wants it.
    QString tracePicture(TestResult *result, const QString &action);
    // A picture a hook sent (tracePicture).
    void receiveTracePicture(const SharedPtr<ApplicationContext> &sender, const ArgumentList &args);
    // At the end of a test case: under --trace on-failure the pictures of a passing one are
    // deleted (or never written) and its steps forget them; kept ones are waited for (unless
    // waitForPictures is false: an AUT that stopped answering) and written. A picture that
    // never came is said once as a warning.
    void settleTrace(TestResult *result, bool failed, bool waitForPictures = true);

    // One coverage record of appid (see UiCoverageStores).
    void receiveCoverage(int appid, UIAbstraction::StreamType type, const QByteArray &data);
    const UiCoverageStores &coverageStores() const { return m_coverage; }
    // Writes every coverage store into the result directory and attaches each report to
    // result; a report that cannot be written is said on standard error, and its store stays
    // for the next export. False when one could not be written: the run then ends as one whose
    // report failed.
    bool exportCoverage(TestResult *result);

private:
    // A picture of context's windows taken by its hook.
    FunctionCallResult<QImage> grabWindows(const SharedPtr<ApplicationContext> &context);

    struct TraceWrite
    {
        QString path;
        QString error; // empty when the picture was saved
    };
    // The picture the hook of context sends after the step's action, claimed for path; false
    // when the action did not reach the hook or the hook sends no pictures.
    bool claimSentPicture(TestResult *result, const SharedPtr<ApplicationContext> &context, const QString &action,
                          QString *path);
    QString nextTracePath(QString *reason, const QString &autName);
    void saveInBackground(const QImage &image, const QString &path);
    void takeTraceWrite(TraceWrite write);
    // Once per test case into result; every time into the log.
    void warnAboutTrace(TestResult *result, const QString &message, const QString &reason);

    struct PendingVideo
    {
        QString description;
        QString filePath;
        LineInfo location;
        QDateTime stoppedAt;
        int durationMs;
    };

    const RunConfiguration &m_config;
    const ApplicationContexts &m_contexts;
    AutCall m_callAut;
    UiCoverageStores m_coverage;
    std::vector<PendingVideo> m_pendingVideos;
    bool m_takingFailureScreenshot = false;
    // The trace pictures of the test case, and whether it was warned about one not taken.
    QStringList m_tracePictures;
    std::vector<std::future<TraceWrite>> m_pendingTraceWrites;
    std::vector<TraceWrite> m_failedTraceWrites;
    bool m_traceWarned = false;
    int m_traceNumber = 0; // the last number a trace picture file was given
    // The result folder's trace files when the test case's first picture was named.
    bool m_traceFolderRead = false;
    QSet<QString> m_traceFiles;
    QString m_traceFolder; // with its '/'
    QHash<QString, QString> m_traceFileBases; // "trace_<aut>_" by application name
    // Pictures the hooks send; by application, the input actions up to the last one whose
    // picture was claimed (listed once its hook sends pictures in this test case); and the
    // applications whose hooks cannot.
    TracePictures m_sentPictures;
    QHash<int, uint> m_tracedActions;
    QList<int> m_traceUnsupported;
};

} // namespace Pravik
