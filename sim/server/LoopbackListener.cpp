// The socket calls of the listening side: bind and listen on 127.0.0.1,
// the accept loop, the peer check and the sockets' time-outs.

#include "sim/server/LoopbackListener.h"

#include "toolkit/platform/SocketPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Tollmark::Varnock::Sim
{

namespace
{
timeval TimevalOf(std::chrono::milliseconds wait)
{
    const auto ms = std::max<std::chrono::milliseconds::rep>(wait.count(), 0);
    return {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
}
} // namespace

void SetSocketIdleTimeout(int fd, std::chrono::milliseconds idle)
{
    const timeval limit = TimevalOf(idle);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void SetSocketReceiveTimeout(int fd, std::chrono::milliseconds wait)
{
    const timeval limit = TimevalOf(wait);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

bool AdmitPeer(int fd, std::uint16_t peerPort, std::optional<std::uint32_t> onlyUser,
               std::string& refusal)
{
    if (!onlyUser)
        return true;
    const auto owner = Tollmark::Varnock::Toolkit::Platform::LoopbackPeerUserId(fd);
    if (owner && *owner == *onlyUser)
        return true;
    refusal = "refused a client from port " + std::to_string(peerPort) + ": " +
              (owner ? "it runs as user id " + std::to_string(*owner)
                     : std::string("the system does not tell which user runs it")) +
              ", and only user id " + std::to_string(*onlyUser) + " is served (--same-user)";
    ::close(fd);
    return false;
}

std::string DurationText(std::chrono::milliseconds duration)
{
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd(std::exchange(other.fd, -1)), port(other.port)
{
}

LoopbackListener::~LoopbackListener()
{
    if (fd >= 0)
        ::close(fd);
}

LoopbackListener ListenOnLoopback(std::uint16_t port, const std::string& what)
{
    LoopbackListener listener;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener.fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener.fd, 16) != 0)
    {
        const std::string text = std::strerror(errno);
        throw std::runtime_error("cannot listen" + what + " on 127.0.0.1:" + std::to_string(port) +
                                 ": " + text);
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len);
    listener.port = ntohs(addr.sin_port);
    return listener;
}

void RunAcceptLoop(int listenFd, int stopFd,
                   const std::function<void(int fd, std::uint16_t peerPort)>& accepted,
                   const std::function<void(const std::string& text)>& failed)
{
    for (;;)
    {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            failed(std::string("poll: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd >= 0)
            accepted(fd, ntohs(peer.sin_port));
    }
}

} // namespace Tollmark::Varnock::Sim
