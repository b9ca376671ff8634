#pragma once

#include "screencapture/screencaptureexport.h"

#include "interpreter/applicationcontext.h"
#include "interpreter/backgroundtask.h"
#include "video/screenshotsource.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"

#include <QMutex>
#include <QWaitCondition>

#include <memory>

class QIODevice;
class QThread;

namespace Pravik {

class BackgroundVideoCaptureImpl;

// What the runner's thread and the capture thread share; every field under the mutex.
struct CaptureState
{
    QMutex mutex;
    QWaitCondition condition;
    // Cleared by the worker's destructor.
    BackgroundVideoCaptureImpl *worker = nullptr;
    bool started = false;
    bool finished = false;
    FunctionCallResult<void> result;

    // The first result wins; it also ends a start that still waits for the first frame.
    void report(const FunctionCallResult<void> &outcome);
};

// A recording of one AUT's screen into an output device (an MP4 file), done by a worker in
// another thread that talks to the AUT over a connection of its own: the AUT streams H.264
// when it can, otherwise the worker fetches screenshots and encodes them itself.
class PRAVIK_SCREENCAPTURE_EXPORT BackgroundVideoCapture : public BackgroundTask
{
    Q_OBJECT
public:
    static constexpr int WaitSliceMs = 10000;

    // Takes the output device; the worker moves to thread and talks to the context's AUT
    // through the server at host and port. Nothing is sent yet.
    BackgroundVideoCapture(QIODevice *output, const SharedPtr<ApplicationContext> &context, const QString &host,
                           quint16 port, QObject *parent, QThread *thread);
    ~BackgroundVideoCapture() override;

    // Success once the first frame is on its way into the file, else why not.
    FunctionCallResult<void> start();
    FunctionCallResult<void> stop(const QString &message, const std::vector<LineInfo> &callStack) override;
    // Stop for an application whose process has ended: the video ends with the last frame
    // that arrived, without waiting for a confirmation that cannot come.
    FunctionCallResult<void> stopAfterApplicationEnd(const QString &message,
                                                     const std::vector<LineInfo> &callStack) override;

private:
    FunctionCallResult<void> stopWith(int event, const QString &message, const std::vector<LineInfo> &callStack);

    std::shared_ptr<CaptureState> m_state;
    SharedPtr<ApplicationContext> m_context;
    bool m_stopped = false;
};

} // namespace Pravik
