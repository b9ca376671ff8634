#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/backgroundtask.h"
#include "shared/functioncallresult.h"
#include "shared/sharedptr.h"

class QIODevice;
class QThread;

namespace Pravik {

// The library's one entry, which the runner finds by name (dlsym) once it has loaded the
// library: starts recording the context's AUT, reached through the server at host and port,
// into output (taken, also on failure); the task once the first frame is on its way into the
// file, else why not. The worker lives in thread; the task's parent is parent.
using VideoCaptureEntry = FunctionCallResult<BackgroundTask *> (*)(QIODevice *output,
                                                                   const SharedPtr<ApplicationContext> &context,
                                                                   const QString &host, quint16 port,
                                                                   QObject *parent, QThread *thread);
constexpr char VideoCaptureLibrary[] = "libpravikscreencapture.so";
constexpr char VideoCaptureEntryName[] = "pravikStartVideoCapture";

} // namespace Pravik
