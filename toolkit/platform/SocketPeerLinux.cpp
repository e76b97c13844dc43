// Linux form of SocketPeer.h: the user who owns a loopback peer, from the kernel's socket
// diagnostics (NETLINK_SOCK_DIAG).
#include "toolkit/platform/SocketPeer.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

// Closes the netlink socket however the lookup ends.
struct NetlinkSocket
{
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    ~NetlinkSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<std::uint32_t> LoopbackPeerUserId(int fd)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET)
        return std::nullopt;
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127)
        return std::nullopt;

    // The kernel's socket diagnostics look the peer's socket up by its four
    // addresses: its source is our peer, its destination us.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    std::memcpy(message.request.id.idiag_src, &peer.sin_addr, sizeof peer.sin_addr);
    std::memcpy(message.request.id.idiag_dst, &local.sin_addr, sizeof local.sin_addr);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    NetlinkSocket netlink;
    if (netlink.fd < 0)
        return std::nullopt;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message))
        return std::nullopt;
    alignas(nlmsghdr) char answer[8192];
    ssize_t received = 0;
    do
        received = ::recv(netlink.fd, answer, sizeof answer, 0);
    while (received < 0 && errno == EINTR);
    if (received < 0)
        return std::nullopt;
    for (auto* h = reinterpret_cast<nlmsghdr*>(answer);
         NLMSG_OK(h, static_cast<unsigned>(received)); h = NLMSG_NEXT(h, received))
    {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return std::nullopt; // NLMSG_ERROR: no such socket
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // A socket in TIME_WAIT, or a half-open one, has no owner to tell
        // (the kernel answers user 0 for it). A closed one still has its owner.
        if (found->idiag_state == TCP_TIME_WAIT || found->idiag_state == TCP_SYN_RECV)
            return std::nullopt;
        return found->idiag_uid;
    }
    return std::nullopt;
}

} // namespace Tollmark::Varnock::Toolkit::Platform
