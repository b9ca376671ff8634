#pragma once

#include "shared/functioncallresult.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>

class QObject;

namespace Pravik {

// The encoding half of a ScreenStream. It lives in libpravikhookvideo.so, which the hook
// loads only when a runner records the screen, so that an application without video maps
// no FFmpeg. Made and used in the stream's own thread; every call comes from there.
class ScreenEncoder
{
public:
    // What the encoder needs from the hook. grab runs on the GUI thread and gives the
    // application's picture and where it is (a null image: no window); segment and closed
    // are called in the encoder's thread.
    struct Hooks
    {
        std::function<QImage(QRect *geometry)> grab;
        std::function<void(const QByteArray &segment)> segment;
        std::function<void(uint code, const QString &message)> closed;
    };

    // The termination code of a stream whose producer failed (BinaryStream::ProducerError),
    // for a stream that ends because no encoder could be made.
    static constexpr uint ProducerError = 3;

    virtual ~ScreenEncoder() = default;
    // The object of the encoder's thread that its work is queued to.
    virtual QObject *context() = 0;
    // In the encoder's thread: opens the stream.
    virtual void start() = 0;
    virtual void bytesReceived(uint count) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual FunctionCallResult<void> configure(const QVariantMap &options) = 0;
    // A picture taken on the GUI thread besides the paced ones (after an input action, at
    // the end), placed at geometry: encoded at once.
    virtual void appendPicture(const QImage &image, const QRect &geometry) = 0;
};

// The one function libpravikhookvideo.so exports, as extern "C" pravikScreenEncoder: a new
// encoder, owned by the caller.
using ScreenEncoderEntry = ScreenEncoder *(*)(const ScreenEncoder::Hooks &hooks);

} // namespace Pravik
