#include "video/iocontext.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <QFileDevice>
#include <QIODevice>

#include <new>
#include <stdexcept>
#include <string>

namespace Pravik::Video {

namespace {

void discardDevice(QIODevice *device)
{
    device->close();
    delete device;
}

} // namespace

IOContext::IOContext(QIODevice *device)
    : m_device(device)
{
    if (!device)
        throw std::runtime_error("No video output device");
    if (!device->isOpen() || !device->isWritable()) {
        // A file that could not be created reaches us unopened; say so instead of letting
        // the header write fail with a bare I/O error.
        std::string text = "The video output device is not open for writing";
        const QString reason = device->errorString();
        if (!reason.isEmpty() && reason != QLatin1String("Unknown error"))
            text += ": " + reason.toStdString();
        discardDevice(device);
        m_device = nullptr;
        throw std::runtime_error(text);
    }
    if (device->isSequential()) {
        discardDevice(device);
        m_device = nullptr;
        throw std::runtime_error("Sequential output devices are not supported");
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer) {
        discardDevice(device);
        m_device = nullptr;
        throw std::bad_alloc();
    }
    m_context = avio_alloc_context(buffer, BufferSize, 1, this, nullptr, &IOContext::write, &IOContext::seek);
    if (!m_context) {
        av_free(buffer);
        discardDevice(device);
        m_device = nullptr;
        throw std::bad_alloc();
    }
}

IOContext::~IOContext()
{
    if (m_context) {
        av_freep(&m_context->buffer);
        avio_context_free(&m_context);
    }
    if (m_device)
        discardDevice(m_device);
}

bool IOContext::closeDevice()
{
    if (m_context) {
        avio_flush(m_context);
        if (m_context->error < 0)
            return false;
    }
    if (!m_device || !m_device->isOpen())
        return true;
    // QFile buffers: a full disk may show only when the last bytes go out.
    bool flushed = true;
    if (auto *file = qobject_cast<QFileDevice *>(m_device))
        flushed = file->flush();
    if (!flushed)
        noteWriteError();
    m_device->close();
    return flushed;
}

void IOContext::discardContent()
{
    if (auto *file = qobject_cast<QFileDevice *>(m_device))
        file->resize(0);
}

void IOContext::noteWriteError()
{
    const QString reason = m_device->errorString();
    if (m_writeError.isEmpty() && !reason.isEmpty() && reason != QLatin1String("Unknown error"))
        m_writeError = reason;
}

int IOContext::write(void *opaque, uint8_t *data, int size)
{
    auto *io = static_cast<IOContext *>(opaque);
    // A short write (full disk, removed medium) must reach FFmpeg as an error: reporting the
    // whole size as written would leave a corrupt file behind a successful recording. The
    // system tells why only when a write takes nothing at all, so the rest is offered again.
    qint64 written = 0;
    while (written < size) {
        const qint64 taken = io->m_device->write(reinterpret_cast<const char *>(data) + written, size - written);
        if (taken <= 0) {
            io->noteWriteError();
            return AVERROR(EIO);
        }
        written += taken;
    }
    return size;
}

int64_t IOContext::seek(void *opaque, int64_t offset, int whence)
{
    QIODevice *device = static_cast<IOContext *>(opaque)->m_device;
    if (device->isSequential())
        return -1;
    qint64 target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_CUR:
        target = offset + device->pos();
        break;
    case SEEK_SET:
        target = offset;
        break;
    default:
        // From the end and size queries: the device may still grow, so there is no answer.
        return -1;
    }
    if (target < 0 || !device->seek(target))
        return -1;
    return target;
}

} // namespace Pravik::Video
