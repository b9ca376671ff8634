#pragma once

#include "video/videoexport.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <QString>

class QIODevice;

namespace Pravik::Video {

// FFmpeg's byte output on a seekable QIODevice (the MP4 writer goes back to fill in sizes).
// Owns the device from the constructor on, also when the constructor throws: the device is
// then closed and deleted.
class PRAVIK_VIDEO_EXPORT IOContext
{
public:
    explicit IOContext(QIODevice *device);
    ~IOContext();
    IOContext(const IOContext &) = delete;
    IOContext &operator=(const IOContext &) = delete;

    AVIOContext *get() const { return m_context; }
    QIODevice *device() const { return m_device; }
    // Flushes what FFmpeg and the device still buffer and closes the device, which stays
    // owned; false when some of it could not be written.
    bool closeDevice();
    // Why the device refused bytes ("No space left on device"), or empty: FFmpeg only learns
    // that a write failed, not the system's reason.
    QString writeError() const { return m_writeError; }
    // Empties a file device: a video that could not be finished plays nowhere, and on a full
    // disk its bytes are better given back.
    void discardContent();

    static constexpr int BufferSize = 20480;

private:
    static int write(void *opaque, uint8_t *data, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    void noteWriteError();

    AVIOContext *m_context = nullptr;
    QIODevice *m_device = nullptr;
    QString m_writeError;
};

} // namespace Pravik::Video
