// Stands in for the hook's video library (libpravikhookvideo.so) beside the in-process hook
// tests, which load it from their own folder as the hook does from its own: nothing is
// encoded, and each picture the hook hands in besides the paced ones (it asks for none) comes
// back as a segment of its own, the image as QDataStream writes it, so that a test sees the
// pictures the video would show, in their order.

#include "hook/screenencoder.h"

#include <QDataStream>
#include <QObject>

namespace {

class FakeScreenEncoder : public QObject, public Pravik::ScreenEncoder
{
public:
    explicit FakeScreenEncoder(const Hooks &hooks)
        : m_hooks(hooks)
    {
    }

    QObject *context() override { return this; }
    void start() override {}
    void bytesReceived(uint) override {}
    void pause() override {}
    void resume() override {}
    void stop() override
    {
        if (!m_stopped)
            m_hooks.closed(0, QStringLiteral("Stream stopped"));
        m_stopped = true;
    }
    Pravik::FunctionCallResult<void> configure(const QVariantMap &) override { return {}; }
    void appendPicture(const QImage &image, const QRect &) override
    {
        if (m_stopped)
            return;
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << image;
        m_hooks.segment(bytes);
    }

private:
    Hooks m_hooks;
    bool m_stopped = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Pravik::ScreenEncoder *pravikScreenEncoder(
    const Pravik::ScreenEncoder::Hooks &hooks)
{
    return new FakeScreenEncoder(hooks);
}
