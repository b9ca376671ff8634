/*
 * Finds the user id that owns the far end of an accepted loopback TCP connection by asking the
 * kernel's sock_diag netlink interface about that one socket. loopbackPeerUser reads both ends of
 * fd and requires that they share a family and that the peer is on loopback. It then builds an
 * inet_diag_req_v2 whose source is the peer's address and whose destination is ours, so the kernel
 * finds the peer's socket rather than ours. The request goes out on a private netlink socket that
 * Descriptor closes on every return path. Only the first reply message is read, and its uid is
 * returned; any failure gives -1.
 */
#include "server/peeruser.h"

#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Pravik {

namespace {

bool isLoopback(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in &>(address).sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family == AF_INET6) {
        const in6_addr &ip = reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr;
        // In a mapped address, bytes 12 to 15 hold the IPv4 address, so byte 12 is its first
        // octet.
        if (IN6_IS_ADDR_LOOPBACK(&ip))
            return true;
        // 127.x.x.x mapped into IPv6, on a dual-stack listener.
        return IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127;
    }
    return false;
}

// The port and address of an IPv4 or IPv6 address, as the socket table takes them.
void describe(const sockaddr_storage &address, __be16 *port, __be32 *ip)
{
    // Any family but AF_INET is read as IPv6. The only caller passes a peer that passed isLoopback
    // and a local address of the same family, so the family is always one of the two. Ports stay
    // in network order.
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        *port = v4.sin_port;
        // Fills only the first of the four words; the rest stay zero from the value-initialised
        // query.
        std::memcpy(ip, &v4.sin_addr, sizeof v4.sin_addr);
    } else {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        *port = v6.sin6_port;
        // The 16 bytes fill all four words.
        std::memcpy(ip, &v6.sin6_addr, sizeof v6.sin6_addr);
    }
}

// Closes its descriptor when it leaves scope, so every early return in loopbackPeerUser releases
// the netlink socket. A negative value is never closed, and copying is deleted so that no two
// objects close one descriptor.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

qint64 loopbackPeerUser(int fd)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    // Both ends are needed: the peer's address to confirm loopback and as the looked-up socket's
    // source, ours as its destination. A failure of either call, or differing families, gives -1.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0 || local.ss_family != peer.ss_family
        || !isLoopback(peer))
        return -1;

    // The peer's own socket: its source is our peer address, its destination our address.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    // The length covers header and request together; the request follows the header directly in
    // the struct.
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without NLM_F_DUMP the kernel looks up the one socket that matches the id exactly, instead
    // of listing all of them.
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = __u8(peer.ss_family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    // All bits set accepts the socket in any TCP state.
    query.request.idiag_states = ~0U;
    describe(peer, &query.request.id.idiag_sport, query.request.id.idiag_src);
    describe(local, &query.request.id.idiag_dport, query.request.id.idiag_dst);
    // Both cookie words set to INET_DIAG_NOCOOKIE make the lookup match on addresses and ports
    // alone.
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    // SOCK_CLOEXEC keeps the netlink socket out of programs started with exec.
    const Descriptor diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0)
        return -1;
    // A zero nl_pid addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        != ssize_t(sizeof query))
        return -1;
    // The kernel answers at once; the limit only keeps a broken stack from holding the server.
    pollfd ready{diag.get(), POLLIN, 0};
    // Waits at most 1000 ms; a timeout (0) or an error (-1) gives -1.
    if (::poll(&ready, 1, 1000) != 1)
        return -1;
    // Aligned so that the buffer can be read as an nlmsghdr; only the first message in it is
    // looked at.
    alignas(nlmsghdr) char answer[4096];
    const ssize_t size = ::recv(diag.get(), answer, sizeof answer, 0);
    const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
    // An error reply has type NLMSG_ERROR, not SOCK_DIAG_BY_FAMILY, so a socket the kernel could
    // not find ends here. The length check ensures a whole inet_diag_msg follows the header.
    if (size < ssize_t(sizeof(nlmsghdr)) || !NLMSG_OK(header, size_t(size)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY
        || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return -1;
    return qint64(static_cast<const inet_diag_msg *>(NLMSG_DATA(header))->idiag_uid);
}

} // namespace Pravik
