#include "screencapture/screencaptureentry.h"

#include "screencapture/backgroundvideocapture.h"

#include <type_traits>

// extern "C" only keeps the name unmangled for dlsym: the runner, its one caller, is C++ and
// looks the entry up with this very type (checked below), so a C++ return type is sound.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" PRAVIK_SCREENCAPTURE_EXPORT Pravik::FunctionCallResult<Pravik::BackgroundTask *>
pravikStartVideoCapture(QIODevice *output, const Pravik::SharedPtr<Pravik::ApplicationContext> &context,
                        const QString &host, quint16 port, QObject *parent, QThread *thread)
{
    using namespace Pravik;
    auto *capture = new BackgroundVideoCapture(output, context, host, port, parent, thread);
    const FunctionCallResult<void> started = capture->start();
    if (started.failed()) {
        capture->stop(started.errorText(), std::vector<LineInfo>());
        delete capture;
        return FunctionCallResult<BackgroundTask *>::failure(started.errorText());
    }
    return FunctionCallResult<BackgroundTask *>(capture);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

static_assert(std::is_same_v<decltype(&pravikStartVideoCapture), Pravik::VideoCaptureEntry>,
              "the entry has the type the runner looks it up as");
