// Unix-domain sockets for the Linux transport: listen, connect, accept and
// the check that the peer is this user.
#include "channel/UnixSocket.h"

#include "channel/ChannelError.h"
#include "channel/CommunicationChannel.h"
#include "common/platform/SystemError.h"
#include "toolkit/platform/UserId.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Tollmark::Varnock::Channel::UnixSocket
{
namespace
{

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error)
{
    throw ChannelError("Channel '" + path + "': " + what + " (" +
                       Common::Platform::SystemErrorText(error) + ")");
}

sockaddr_un AddressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The caller has checked that the path fits (ResolveChannelPath).
    std::memcpy(address.sun_path, path.c_str(),
                std::min(path.size(), sizeof(address.sun_path) - 1));
    return address;
}

int NewSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        Fail(path, "cannot create a socket", errno);
    return fd;
}

int BindTo(int fd, const std::string& path)
{
    const sockaddr_un address = AddressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    return errno;
}

// True when something accepts connections at `path`.
bool SomeoneListens(const std::string& path)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    const sockaddr_un address = AddressOf(path);
    const bool listens =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN;
    ::close(probe);
    return listens;
}

// Large messages (a file sent whole) cross the connection in pieces of the
// send buffer, each a wake-up of the receiver; the default of some 200 KiB
// makes a 100 MiB message 500 of them. The system caps the size
// (net.core.wmem_max), and a refusal keeps the default: it is a wish only.
void WidenSendBuffer(int fd)
{
    constexpr int kSendBufferBytes = 4 << 20;
    [[maybe_unused]] const int ignored =
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
}

} // namespace

std::size_t MostPathBytes()
{
    return sizeof(sockaddr_un::sun_path) - 1;
}

Listener Listen(const std::string& path)
{
    Listener listener;
    listener.fd = NewSocket(path);
    int error = BindTo(listener.fd, path);
    if (error == EADDRINUSE)
    {
        struct stat existing
        {
        };
        if (::lstat(path.c_str(), &existing) == 0 && !S_ISSOCK(existing.st_mode))
        {
            ::close(listener.fd);
            throw ChannelError("Channel '" + path + "': the path exists and is not a socket");
        }
        if (SomeoneListens(path))
        {
            ::close(listener.fd);
            throw ChannelError("Channel '" + path +
                               "' is already in use: another process listens on it");
        }
        // A socket file left behind by a process that has ended.
        ::unlink(path.c_str());
        error = BindTo(listener.fd, path);
    }
    if (error != 0)
    {
        ::close(listener.fd);
        Fail(path, "cannot create the socket file", error);
    }
    struct stat bound
    {
    };
    if (::lstat(path.c_str(), &bound) == 0)
    {
        listener.device = bound.st_dev;
        listener.inode = bound.st_ino;
    }
    if (::listen(listener.fd, 8) != 0)
    {
        const int listenError = errno;
        RemoveSocketFile(path, listener);
        ::close(listener.fd);
        Fail(path, "cannot listen", listenError);
    }
    return listener;
}

int Connect(const std::string& path)
{
    const int fd = NewSocket(path);
    const sockaddr_un address = AddressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        const int error = errno;
        ::close(fd);
        if (error == ENOENT)
            throw ChannelError("Channel '" + path + "' does not exist: no peer has created it (" +
                               Common::Platform::SystemErrorText(error) + ")");
        if (error == ECONNREFUSED)
            throw ChannelError("Channel '" + path + "' has no listening peer (" +
                               Common::Platform::SystemErrorText(error) + ")");
        if (error == EAGAIN)
            throw ChannelError("Channel '" + path +
                               "' is busy: its peer accepts no further connections now");
        Fail(path, "cannot connect", error);
    }
    try
    {
        const uid_t peer = PeerUserId(fd, path);
        const std::uint32_t user = Toolkit::Platform::EffectiveUserId();
        if (peer != user)
            throw ChannelError("Channel '" + path + "' belongs to user id " + std::to_string(peer) +
                               ", not to this user (" + std::to_string(user) +
                               "); connection refused");
    }
    catch (...)
    {
        ::close(fd);
        throw;
    }
    WidenSendBuffer(fd);
    // Connecting never waits; the connection itself blocks.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        const int error = errno;
        ::close(fd);
        Fail(path, "cannot set up the connection", error);
    }
    return fd;
}

int AcceptPending(int listenFd, const std::string& path)
{
    for (;;)
    {
        // The listener is non-blocking; the connection it yields blocks.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
        {
            WidenSendBuffer(fd);
            return fd;
        }
        if (errno == EINTR)
            continue;
        // A connection that went away before it was accepted is not an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            return -1;
        Fail(path, "cannot accept the peer", errno);
    }
}

uid_t PeerUserId(int fd, const std::string& path)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        Fail(path, "cannot read the peer's credentials", errno);
    return credentials.uid;
}

void RemoveSocketFile(const std::string& path, const Listener& listener)
{
    struct stat current
    {
    };
    if (::lstat(path.c_str(), &current) == 0 && S_ISSOCK(current.st_mode) &&
        current.st_dev == listener.device && current.st_ino == listener.inode)
        ::unlink(path.c_str());
}

int MakeWakeEvent()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw ChannelError(std::string("Cannot create the channel's wake event (") +
                           Common::Platform::SystemErrorText(errno) + ")");
    return fd;
}

void SignalWake(int wakeFd)
{
    const std::uint64_t one = 1;
    // Never read back: once signalled the event stays readable for good.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

Readiness WaitReadable(int fd, int wakeFd, int timeoutMs, const std::string& path)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int count = ::poll(watched, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (count == 0)
        return Readiness::TimedOut;
    if (count < 0)
    {
        // Interrupted: the caller retries its operation, finds nothing to do
        // and waits again with what remains of its time.
        if (errno == EINTR)
            return Readiness::Ready;
        Fail(path, "cannot wait on the socket", errno);
    }
    if (watched[1].revents != 0)
        return Readiness::Woken;
    return Readiness::Ready;
}

void WaitUntilReceivable(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR)
    {
    }
}

int WaitUntilAnyReceivable(const int* fds, int count, int timeoutMs)
{
    pollfd watched[kMaxWaitedChannels];
    const int watchedCount = std::min(count, kMaxWaitedChannels);
    for (int i = 0; i < watchedCount; ++i)
        watched[i] = {fds[i], POLLIN, 0};
    if (::poll(watched, static_cast<nfds_t>(watchedCount), timeoutMs < 0 ? -1 : timeoutMs) <= 0)
        return -1;
    for (int i = 0; i < watchedCount; ++i)
        if (watched[i].revents != 0)
            return i;
    return -1;
}

ssize_t SendSome(int fd, iovec* parts, int count)
{
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t sent;
    do
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

ssize_t ReceiveSome(int fd, void* destination, std::size_t count)
{
    ssize_t received;
    do
        received = ::recv(fd, destination, count, 0);
    while (received < 0 && errno == EINTR);
    return received;
}

void Shutdown(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace Tollmark::Varnock::Channel::UnixSocket
