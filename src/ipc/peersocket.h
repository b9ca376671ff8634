#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QSocketNotifier;

namespace Pravik {

// A connected, non-blocking TCP socket read and written with plain system calls. Every
// frame costs one wake-up at each end and in the relay; QTcpSocket would add a size query,
// a second buffer and notifier changes to each of them.
class PeerSocket : public QObject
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
    bool write(const QByteArray &bytes);
    qint64 bytesToWrite() const { return m_pending.size() - m_pendingOffset; }
    QHostAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    // Stops reading and closes the descriptor once what is queued is written (or at once).
    void close();

signals:
    void readyRead();

private:
    void onWritable();

    int m_fd;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pending;
    int m_pendingOffset = 0;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
};

} // namespace Pravik
