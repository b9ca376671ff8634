/*
 * Frames messages to and from a worker runner over a file descriptor: each frame is a 4-byte
 * big-endian length followed by a payload of at most MaxWorkerFrame bytes. A request payload is
 * the argument list as NUL-terminated UTF-8 strings, and an end payload is a 4-byte big-endian
 * exit code. WorkerFrameReader cuts frames out of the bytes gathered in its buffer, while
 * readWorkerFrame and writeWorkerFrame block on the descriptor until a whole frame has passed.
 * takeWorkerChannel gives a child the descriptor named in its environment, but only if its
 * parent's process id is the one named there.
 */
#include "scheduler/workerchannel.h"

#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Pravik {

namespace {

bool readAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        // A call interrupted by a signal is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        // End of file before size bytes have arrived counts as failure, as does any other error.
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes fails rather than looping forever.
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

QByteArray workerFrame(const QByteArray &payload)
{
    QByteArray frame(4, '\0');
    // A 5-byte payload gets the header bytes 00 00 00 05.
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

QByteArray encodeWorkerRequest(const QStringList &arguments)
{
    QByteArray payload;
    for (const QString &argument : arguments)
        payload += argument.toUtf8() + '\0';
    return payload;
}

QStringList decodeWorkerRequest(const QByteArray &payload)
{
    QStringList arguments;
    int start = 0;
    while (start < payload.size()) {
        int end = payload.indexOf('\0', start);
        // A last argument without a NUL runs to the end; a final NUL adds no empty argument, since
        // start then equals the size.
        if (end < 0)
            end = payload.size();
        arguments << QString::fromUtf8(payload.constData() + start, end - start);
        start = end + 1;
    }
    return arguments;
}

QByteArray encodeWorkerEnd(int exitCode)
{
    QByteArray payload(4, '\0');
    qToBigEndian(qint32(exitCode), payload.data());
    return payload;
}

bool decodeWorkerEnd(const QByteArray &payload, int *exitCode)
{
    // Any payload that is not exactly 4 bytes is rejected.
    if (payload.size() != 4)
        return false;
    *exitCode = qFromBigEndian<qint32>(payload.constData());
    return true;
}

bool WorkerFrameReader::next(QByteArray *payload)
{
    // Once broken, the reader yields no more frames.
    if (m_broken || m_buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // An over-long length leaves the frame boundaries unknown, so the buffer is dropped and the
    // reader marked broken.
    if (length > quint32(MaxWorkerFrame)) {
        m_broken = true;
        m_buffer.clear();
        return false;
    }
    // An incomplete frame stays in the buffer until more bytes arrive.
    if (quint32(m_buffer.size()) < 4 + length)
        return false;
    *payload = m_buffer.mid(4, int(length));
    m_buffer.remove(0, 4 + int(length));
    return true;
}

bool readWorkerFrame(int fd, QByteArray *payload)
{
    char header[4];
    if (!readAll(fd, header, sizeof header))
        return false;
    const quint32 length = qFromBigEndian<quint32>(header);
    // An over-long length fails before any of its payload is read.
    if (length > quint32(MaxWorkerFrame))
        return false;
    payload->resize(int(length));
    return readAll(fd, payload->data(), length);
}

bool writeWorkerFrame(int fd, const QByteArray &payload)
{
    const QByteArray frame = workerFrame(payload);
    return writeAll(fd, frame.constData(), size_t(frame.size()));
}

int takeWorkerChannel()
{
    const QByteArray value = qgetenv(WorkerVariable);
    // Unset at once, so that no process started from here inherits it.
    qunsetenv(WorkerVariable);
    const int colon = value.indexOf(':');
    // The value has the form parentpid:fd; for example, 1234:5 is accepted only when the parent's
    // process id is 1234.
    if (colon <= 0 || value.left(colon) != QByteArray::number(qint64(::getppid())))
        return -1;
    bool ok = false;
    const int fd = value.mid(colon + 1).toInt(&ok);
    // The descriptor must lie above the standard streams, and it is marked close-on-exec so that
    // programs this process runs do not inherit it.
    if (!ok || fd <= STDERR_FILENO || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return fd;
}

} // namespace Pravik
