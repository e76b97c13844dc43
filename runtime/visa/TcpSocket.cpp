// One TCP connection of a VISA transport: connect, send and receive through
// one wait loop that watches the deadline and the abort signal, and a
// receive buffer.
#include "runtime/visa/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Tollmark::Varnock::Runtime::Visa
{
namespace
{

constexpr std::size_t kReceiveChunk = 64 * 1024;

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

bool IsConnectionGone(int error)
{
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ECONNABORTED ||
           error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH;
}

} // namespace

struct TcpSocket::Direction
{
    short events;
    const char* failed;
    const char* timedOut;
    const char* aborted;
    bool abortBeforeEachTry; // an abort ends it even while bytes can move
    const char* endOfStream; // the text when the call moves nothing, or null to wait
};

// A send goes on while the abort is raised until the socket would block; a
// receive ends at once. Neither waits past the deadline.
const TcpSocket::Direction TcpSocket::kSend = {.events = POLLOUT,
                                               .failed = "send failed: ",
                                               .timedOut = "send timed out",
                                               .aborted = "send aborted",
                                               .abortBeforeEachTry = false,
                                               .endOfStream = nullptr};
const TcpSocket::Direction TcpSocket::kReceive = {.events = POLLIN,
                                                  .failed = "receive failed: ",
                                                  .timedOut = "read timed out",
                                                  .aborted = "read aborted",
                                                  .abortBeforeEachTry = true,
                                                  .endOfStream =
                                                      "the instrument closed the connection"};

TcpSocket::~TcpSocket()
{
    if (fd_ >= 0)
    {
        close(fd_);
    }
}

TcpSocket::Wait TcpSocket::WaitFor(short events, const Deadline& deadline)
{
    for (;;)
    {
        if (abort_.Raised())
        {
            return Wait::Aborted;
        }
        pollfd fds[2] = {{fd_, events, 0}, {abort_.Fd(), POLLIN, 0}};
        int n = poll(fds, 2, deadline.PollTimeoutMs());
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            lastError_ = "poll failed: " + ErrnoText(errno);
            return Wait::Failed;
        }
        if (fds[1].revents != 0 || abort_.Raised())
        {
            return Wait::Aborted;
        }
        if (fds[0].revents != 0)
        {
            return Wait::Ready;
        }
        if (deadline.Expired())
        {
            return Wait::TimedOut;
        }
    }
}

ViStatus TcpSocket::Lost(std::string why)
{
    lastError_ = std::move(why);
    return kErrorConnectionLost;
}

template <class Attempt>
ViStatus TcpSocket::Transfer(const Direction& direction, const Deadline& deadline, Attempt attempt,
                             std::size_t& moved)
{
    for (;;)
    {
        if (direction.abortBeforeEachTry && abort_.Raised())
        {
            lastError_ = direction.aborted;
            return kErrorTimeout;
        }
        const ssize_t n = attempt();
        if (n > 0)
        {
            moved = static_cast<std::size_t>(n);
            return kSuccess;
        }
        if (n == 0 && direction.endOfStream != nullptr)
        {
            return Lost(direction.endOfStream);
        }
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            int e = errno;
            if (IsConnectionGone(e))
            {
                return Lost(direction.failed + ErrnoText(e));
            }
            lastError_ = direction.failed + ErrnoText(e);
            return kErrorIo;
        }
        switch (WaitFor(direction.events, deadline))
        {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            lastError_ = direction.timedOut;
            return kErrorTimeout;
        case Wait::Aborted:
            lastError_ = direction.aborted;
            return kErrorTimeout;
        case Wait::Failed:
            return kErrorIo;
        }
    }
}

ViStatus TcpSocket::Connect(const std::string& host, std::uint16_t port, const Deadline& deadline,
                            std::string& error)
{
    addrinfo hints{};
    hints.ai_family = 0; // IPv4 or IPv6, whichever the host has
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0)
    {
        error = "cannot resolve host '" + host + "': " + gai_strerror(rc);
        return kErrorResourceNotFound;
    }
    error = "no address of host '" + host + "' accepted a connection";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next)
    {
        int fd =
            socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
        {
            error = "socket failed: " + ErrnoText(errno);
            continue;
        }
        fd_ = fd;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS)
        {
            error = "connection to " + host + ":" + service + " failed: " + ErrnoText(errno);
            close(fd);
            fd_ = -1;
            continue;
        }
        Wait w = WaitFor(POLLOUT, deadline);
        int soError = 0;
        socklen_t len = sizeof soError;
        if (w == Wait::Ready)
        {
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        }
        if (w == Wait::Ready && soError == 0)
        {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            freeaddrinfo(found);
            error.clear();
            return kSuccess;
        }
        close(fd);
        fd_ = -1;
        if (w == Wait::Aborted)
        {
            freeaddrinfo(found);
            error = "connection to " + host + ":" + service + " aborted";
            return kErrorTimeout;
        }
        error = "connection to " + host + ":" + service + " failed: " +
                (w == Wait::TimedOut ? std::string("timed out")
                 : w == Wait::Failed ? lastError_
                                     : ErrnoText(soError));
        if (w == Wait::TimedOut)
        {
            break;
        }
    }
    freeaddrinfo(found);
    return kErrorResourceNotFound;
}

ViStatus TcpSocket::SendAll(std::string_view data, const Deadline& deadline)
{
    return SendAll(data, {}, deadline);
}

ViStatus TcpSocket::SendAll(std::string_view first, std::string_view second,
                            const Deadline& deadline)
{
    if (fd_ < 0)
    {
        return Lost("the connection is closed");
    }
    while (!first.empty() || !second.empty())
    {
        // Both parts in one call, neither copied: with TCP_NODELAY two sends
        // would be two segments, and two wake-ups of the peer.
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        msghdr message{};
        message.msg_iov = first.empty() ? parts + 1 : parts;
        message.msg_iovlen = first.empty() || second.empty() ? 1 : 2;
        std::size_t sent = 0;
        const ViStatus s = Transfer(
            kSend, deadline, [&] { return sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT); },
            sent);
        if (s != kSuccess)
        {
            return s;
        }
        const std::size_t fromFirst = std::min(sent, first.size());
        first.remove_prefix(fromFirst);
        second.remove_prefix(sent - fromFirst);
    }
    return kSuccess;
}

void TcpSocket::Consume(std::size_t count)
{
    start_ += std::min(count, buffer_.size() - start_);
    if (start_ == buffer_.size())
    {
        buffer_.clear();
        start_ = 0;
    }
}

ViStatus TcpSocket::Fill(const Deadline& deadline)
{
    char chunk[kReceiveChunk];
    std::size_t got = 0;
    const ViStatus s = Receive(chunk, sizeof chunk, got, deadline);
    if (s == kSuccess)
    {
        if (start_ > 0)
        {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        buffer_.append(chunk, got);
    }
    return s;
}

ViStatus TcpSocket::AppendTo(std::string& out, std::size_t max, const Deadline& deadline)
{
    if (!Buffered().empty())
    {
        const std::size_t take = std::min(max, Buffered().size());
        out.append(Buffered().substr(0, take));
        Consume(take);
        return kSuccess;
    }
    // The room is cleared first (a string has no room that is not), which
    // costs less than the two copies through the buffer.
    const std::size_t before = out.size();
    const std::size_t room = std::min(max, kDirectReceive);
    out.resize(before + room);
    std::size_t got = 0;
    const ViStatus s = Receive(out.data() + before, room, got, deadline);
    out.resize(before + got);
    return s;
}

ViStatus TcpSocket::Receive(char* into, std::size_t room, std::size_t& got,
                            const Deadline& deadline)
{
    got = 0;
    if (fd_ < 0)
    {
        return Lost("the connection is closed");
    }
    return Transfer(
        kReceive, deadline, [&] { return recv(fd_, into, room, MSG_DONTWAIT); }, got);
}

ViStatus TcpSocket::ReadExact(char* out, std::size_t count, const Deadline& deadline)
{
    while (count > 0)
    {
        if (Buffered().empty())
        {
            ViStatus s = Fill(deadline);
            if (s != kSuccess)
            {
                return s;
            }
        }
        std::size_t take = std::min(count, Buffered().size());
        std::memcpy(out, Buffered().data(), take);
        Consume(take);
        out += take;
        count -= take;
    }
    return kSuccess;
}

ViStatus TcpSocket::Skip(std::uint64_t count, const Deadline& deadline)
{
    while (count > 0)
    {
        if (Buffered().empty())
        {
            ViStatus s = Fill(deadline);
            if (s != kSuccess)
            {
                return s;
            }
        }
        std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, Buffered().size()));
        Consume(take);
        count -= take;
    }
    return kSuccess;
}

void TcpSocket::DiscardPending()
{
    buffer_.clear();
    start_ = 0;
    if (fd_ < 0)
    {
        return;
    }
    char chunk[4096];
    while (recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) > 0)
    {
    }
}

void TcpSocket::Shutdown()
{
    if (fd_ >= 0)
    {
        shutdown(fd_, SHUT_RDWR);
    }
}

} // namespace Tollmark::Varnock::Runtime::Visa
