#pragma once

#include "ipc/ipcexport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QSocketNotifier;
class QTimer;

namespace Pravik {

// A connected, non-blocking TCP socket read and written with plain system calls. Every
// frame costs one wake-up at each end and in the relay; QTcpSocket would add a size query,
// a second buffer and notifier changes to each of them.
class PRAVIK_IPC_EXPORT PeerSocket : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of fd.
    explicit PeerSocket(int fd, QObject *parent = nullptr);
    ~PeerSocket() override;
    PeerSocket(const PeerSocket &) = delete;
    PeerSocket &operator=(const PeerSocket &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Waits until the socket is readable; false on timeout.
    bool waitForReadable(int timeoutMs);
    // Appends everything the system holds for the socket; false once the peer has closed
    // it or it failed.
    bool readAvailable(QByteArray *out);
    // Writes now what the system takes and queues the rest; false when the socket failed.
    // Bytes held by writeSoon() go first, in the same send.
    bool write(const QByteArray &bytes);
    // Holds bytes until the next write() or the next turn of the event loop, whichever comes
    // first, so that frames written close together leave in one send and cost the peer one
    // wake-up instead of one each. Order is kept.
    void writeSoon(const QByteArray &bytes);
    // Writes what writeSoon() holds now; false when the socket failed.
    bool flush();
    qint64 bytesToWrite() const { return queuedSize() + m_held.size(); }
    QHostAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    // Stops reading and closes the descriptor once what is queued is written (or at once).
    void close();

signals:
    void readyRead();

private:
    void onWritable();
    // Written, not yet taken by the system.
    qint64 queuedSize() const { return m_pending.size() - m_pendingOffset; }

    int m_fd;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pending;
    int m_pendingOffset = 0;
    QByteArray m_held;
    // Zero-interval: fires on the next turn of the event loop without waking it the way a
    // posted event does (a system call on each side of every read of a script).
    QTimer *m_flushTimer = nullptr;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
};

} // namespace Pravik
