/*
 * Wraps a connected socket descriptor for non-blocking reads and writes driven by Qt's event loop.
 * A read notifier emits readyRead, and the owner then drains the socket with readAvailable().
 * Writes go to the system at once, and whatever it refuses stays in m_pending, which the write
 * notifier sends later in order. writeSoon() gathers bytes in m_held until a zero-interval timer
 * or the next write() sends them together. close() gives what remains one non-waiting send before
 * it shuts the descriptor.
 */
#include "ipc/peersocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Pravik {

PeerSocket::PeerSocket(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // The address and port stay unset (port 0) when the peer's name cannot be read or its family
    // is neither IPv4 nor IPv6.
    if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        m_peerAddress.setAddress(reinterpret_cast<const sockaddr *>(&address));
        if (address.ss_family == AF_INET)
            m_peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            m_peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    }
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PeerSocket::readyRead);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    // Enabled only while m_pending holds unsent bytes, because a writable socket would otherwise
    // wake the loop on every turn.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PeerSocket::onWritable);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(0);
    // A failure shows as the end of the stream on the next read, as for write().
    connect(m_flushTimer, &QTimer::timeout, this, [this] { flush(); });
}

PeerSocket::~PeerSocket()
{
    if (m_fd >= 0) {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        ::close(m_fd);
    }
}

bool PeerSocket::waitForReadable(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    pollfd entry{m_fd, POLLIN, 0};
    int result = 0;
    // Retried when a signal interrupts poll; any other error returns false, the same as a timeout.
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

bool PeerSocket::readAvailable(QByteArray *out)
{
    if (m_fd < 0)
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            out->append(buffer, int(n));
            // A read shorter than the buffer means the system had no more, while a full buffer is
            // read again; EAGAIN on a later read also means drained and returns true, and zero
            // bytes means the peer closed.
            if (size_t(n) < sizeof buffer)
                return true;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool PeerSocket::write(const QByteArray &given)
{
    if (m_fd < 0)
        return false;
    QByteArray bytes = given;
    // Held bytes go before the new ones so that order stays as written; the timer stops because
    // nothing is held any more.
    if (!m_held.isEmpty()) {
        bytes.prepend(m_held);
        m_held.clear();
        m_flushTimer->stop();
    }
    if (bytes.isEmpty())
        return true;
    int offset = 0;
    // A direct send is allowed only when nothing is queued, since otherwise these bytes would
    // overtake the queued ones.
    if (queuedSize() == 0) {
        while (offset < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
            if (n > 0) {
                offset += int(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            return false;
        }
        if (offset == bytes.size())
            return true;
        // The queue is empty but may still hold bytes already sent; clearing it resets the offset
        // before the remainder is queued.
        m_pending.clear();
        m_pendingOffset = 0;
    }
    m_pending.append(bytes.constData() + offset, bytes.size() - offset);
    m_writeNotifier->setEnabled(true);
    return true;
}

void PeerSocket::writeSoon(const QByteArray &bytes)
{
    if (m_fd < 0)
        return;
    m_held.append(bytes);
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

bool PeerSocket::flush()
{
    return m_held.isEmpty() || write(QByteArray());
}

void PeerSocket::onWritable()
{
    // Sends from the offset until the system refuses (EAGAIN waits for the next notifier) or the
    // queue empties; then the buffer is dropped and the notifier turned off.
    while (queuedSize() > 0) {
        const ssize_t n = ::send(m_fd, m_pending.constData() + m_pendingOffset, size_t(queuedSize()), MSG_NOSIGNAL);
        if (n > 0) {
            m_pendingOffset += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A broken peer: what it did not take is lost; the read side reports the end.
        m_pending.clear();
        m_pendingOffset = 0;
        break;
    }
    m_pending.clear();
    m_pendingOffset = 0;
    m_writeNotifier->setEnabled(false);
}

void PeerSocket::close()
{
    if (m_fd < 0)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    // Held bytes join the queue so that the last send carries them in order.
    if (!m_held.isEmpty()) {
        m_pending.append(m_held);
        m_held.clear();
        m_flushTimer->stop();
    }
    // A last word (an error reply saying why) gets a moment to leave; the descriptor goes
    // regardless, so a peer that reads nothing cannot hold it.
    if (queuedSize() > 0)
        ::send(m_fd, m_pending.constData() + m_pendingOffset, size_t(queuedSize()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace Pravik
