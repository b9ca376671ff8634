// Held writes: bytes given to writeSoon() wait for the next write() or the next turn of the
// event loop, keep their order, and are not lost when the socket closes.

#include "ipc/peersocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Pravik {
namespace {

class PeerSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_socket = new PeerSocket(fds[0]);
        m_peer = fds[1];
    }
    void TearDown() override
    {
        delete m_socket;
        ::close(m_peer);
    }

    // What the peer can read without waiting.
    QByteArray readNow()
    {
        QByteArray bytes;
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(m_peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            bytes.append(buffer, int(n));
        return bytes;
    }

    // Turns the event loop until the peer has something to read (or 10 s have passed).
    QByteArray readAfterEventLoop()
    {
        const QDeadlineTimer deadline(10000);
        pollfd entry{m_peer, POLLIN, 0};
        while (::poll(&entry, 1, 0) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return readNow();
    }

    PeerSocket *m_socket = nullptr;
    int m_peer = -1;
};

TEST_F(PeerSocketTest, HeldBytesLeaveWithTheNextWriteInOrder)
{
    m_socket->writeSoon("one ");
    m_socket->writeSoon("two ");
    EXPECT_EQ(readNow(), QByteArray());
    EXPECT_EQ(m_socket->bytesToWrite(), 8);
    ASSERT_TRUE(m_socket->write("three"));
    EXPECT_EQ(readNow(), QByteArray("one two three"));
    EXPECT_EQ(m_socket->bytesToWrite(), 0);
}

TEST_F(PeerSocketTest, HeldBytesLeaveOnTheNextTurnOfTheEventLoop)
{
    m_socket->writeSoon("notice");
    EXPECT_EQ(readAfterEventLoop(), QByteArray("notice"));
    // Nothing is held twice: the next write carries only its own bytes.
    ASSERT_TRUE(m_socket->write("call"));
    EXPECT_EQ(readNow(), QByteArray("call"));
}

TEST_F(PeerSocketTest, HeldBytesLeaveOnFlushAndOnClose)
{
    m_socket->writeSoon("flushed");
    EXPECT_TRUE(m_socket->flush());
    EXPECT_EQ(readNow(), QByteArray("flushed"));
    EXPECT_TRUE(m_socket->flush());

    m_socket->writeSoon("last word");
    m_socket->close();
    EXPECT_EQ(readNow(), QByteArray("last word"));
}

} // namespace
} // namespace Pravik
