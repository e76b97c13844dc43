// The Linux transport of a channel: a Unix-domain stream socket, with
// messages received whole into buffers of their own size.
#include "channel/ChannelTransport.h"

#include "channel/ChannelFolder.h"
#include "channel/UnixSocket.h"
#include "toolkit/platform/UserId.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

namespace Tollmark::Varnock::Channel
{
namespace
{

class SocketChannel final : public ChannelTransport
{
public:
    SocketChannel(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs);
    ~SocketChannel() override;

    void Close() override;
    static int WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs);

private:
    bool HasBufferedBytes();
    void AcceptPeer() override;
    std::size_t ReceiveSome(char* target, std::size_t room, bool atMessageStart) override;
    void SendFrame(const unsigned char (&header)[MessageFramer::kHeaderBytes],
                   const MessagePiece* pieces, int count, std::uint32_t size) override;
    void SendAll(iovec* parts, int count);
    [[noreturn]] void FailTransfer(const std::string& what, bool peerGone);
    void MarkBroken(const std::string& text) override;
    void ReleaseLocked() override;

    // Descriptors, guarded by the state lock.
    UnixSocket::Listener listener_;
    int dataFd_ = -1;
    int wakeFd_ = -1;
    // Set when a wait found the socket readable: the next Read receives at once.
    std::atomic<bool> foundReadable_{false};
};

} // namespace

std::unique_ptr<ChannelTransport> ChannelTransport::Open(const std::string& name,
                                                         bool answersRequests, bool openExisting,
                                                         int timeoutMs)
{
    return std::make_unique<SocketChannel>(name, answersRequests, openExisting, timeoutMs);
}

SocketChannel::SocketChannel(const std::string& name, bool answersRequests, bool openExisting,
                             int timeoutMs)
    : ChannelTransport(ResolveChannelPath(name), answersRequests, openExisting, timeoutMs, true)
{
    wakeFd_ = UnixSocket::MakeWakeEvent();
    try
    {
        if (listening_)
        {
            listener_ = UnixSocket::Listen(path_);
        }
        else
        {
            dataFd_ = UnixSocket::Connect(path_);
            connected_.store(true, std::memory_order_release);
        }
    }
    catch (...)
    {
        UnixSocket::Close(wakeFd_);
        throw;
    }
}

SocketChannel::~SocketChannel()
{
    std::lock_guard lock(stateMutex_);
    if (!closed_ && listener_.fd >= 0)
        UnixSocket::RemoveSocketFile(path_, listener_);
    closed_ = true;
    ReleaseLocked();
}

void SocketChannel::ReleaseLocked()
{
    UnixSocket::Close(dataFd_);
    UnixSocket::Close(listener_.fd);
    UnixSocket::Close(wakeFd_);
    dataFd_ = -1;
    listener_.fd = -1;
    wakeFd_ = -1;
}

void SocketChannel::Close()
{
    std::lock_guard lock(stateMutex_);
    if (closed_)
        return;
    closed_ = true;
    // The wake event ends a wait for the peer, now or later; shutting the
    // connection down ends blocked receives and sends and tells the peer.
    UnixSocket::SignalWake(wakeFd_);
    UnixSocket::Shutdown(dataFd_);
    if (listener_.fd >= 0)
        UnixSocket::RemoveSocketFile(path_, listener_);
    if (callsInside_ == 0)
        ReleaseLocked();
}

void SocketChannel::MarkBroken(const std::string& text)
{
    std::lock_guard lock(stateMutex_);
    brokenText_ = text;
    // The stream cannot be resynchronised; the peer learns it at once.
    UnixSocket::Shutdown(dataFd_);
}

void SocketChannel::FailTransfer(const std::string& what, bool peerGone)
{
    if (IsClosed())
        throw ChannelError("Channel '" + path_ + "' has been closed");
    if (peerGone)
        throw ChannelError("Channel '" + path_ + "': the peer has gone away (" + what + ")");
    throw ChannelError("Channel '" + path_ + "': " + what);
}

void SocketChannel::AcceptPeer()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(acceptTimeoutMs_, 0));
    std::string refused;
    for (;;)
    {
        int remainingMs = -1;
        if (acceptTimeoutMs_ >= 0)
        {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            remainingMs = static_cast<int>(std::max<long long>(left, 0));
        }
        switch (UnixSocket::WaitReadable(listener_.fd, wakeFd_, remainingMs, path_))
        {
        case UnixSocket::Readiness::Woken:
            throw ChannelError("Channel '" + path_ + "' has been closed");
        case UnixSocket::Readiness::TimedOut:
            throw ChannelError("Channel '" + path_ + "': no peer connected within " +
                               std::to_string(acceptTimeoutMs_) + " ms" +
                               (refused.empty() ? "" : "; " + refused));
        case UnixSocket::Readiness::Ready:
            break;
        }
        const int fd = UnixSocket::AcceptPending(listener_.fd, path_);
        if (fd < 0)
            continue;
        uid_t peer = 0;
        try
        {
            peer = UnixSocket::PeerUserId(fd, path_);
        }
        catch (...)
        {
            UnixSocket::Close(fd);
            throw;
        }
        const std::uint32_t user = Toolkit::Platform::EffectiveUserId();
        if (peer != user)
        {
            UnixSocket::Close(fd);
            refused = "refused a connection from user id " + std::to_string(peer) +
                      " (only user id " + std::to_string(user) + " may connect)";
            RememberError("Channel '" + path_ + "': " + refused);
            continue;
        }
        std::lock_guard lock(stateMutex_);
        if (closed_)
        {
            UnixSocket::Close(fd);
            throw ChannelError("Channel '" + path_ + "' has been closed");
        }
        dataFd_ = fd;
        // One peer per channel: the name is free again once it is taken.
        UnixSocket::RemoveSocketFile(path_, listener_);
        UnixSocket::Close(listener_.fd);
        listener_.fd = -1;
        connected_.store(true, std::memory_order_release);
        return;
    }
}

// A blocking receive: Close and MarkBroken shut the socket down, which ends
// it (and the wait before it) at once. A new message is waited for in poll:
// the receive alone would also wake whenever the peer takes in what this end
// sent. After a wait that found the socket readable, the receive starts at
// once (had another reader taken the bytes, it simply blocks).
std::size_t SocketChannel::ReceiveSome(char* target, std::size_t room, bool atMessageStart)
{
    if (atMessageStart && !foundReadable_.exchange(false, std::memory_order_relaxed))
        UnixSocket::WaitUntilReceivable(dataFd_);
    const ssize_t received = UnixSocket::ReceiveSome(dataFd_, target, room);
    if (received > 0)
        return static_cast<std::size_t>(received);
    if (received == 0)
        FailTransfer(atMessageStart ? "connection closed"
                                    : "connection closed in the middle of a message",
                     true);
    const int error = errno;
    FailTransfer(std::strerror(error), error == ECONNRESET || error == EPIPE);
}

// The length header, then the pieces, in one gathered send.
void SocketChannel::SendFrame(const unsigned char (&header)[MessageFramer::kHeaderBytes],
                              const MessagePiece* pieces, int count, std::uint32_t)
{
    iovec parts[kMaxMessageParts + 1];
    parts[0] = {const_cast<unsigned char*>(header), sizeof header};
    for (int i = 0; i < count; ++i)
        parts[i + 1] = {const_cast<char*>(pieces[i].data), pieces[i].size};
    SendAll(parts, count + 1);
}

void SocketChannel::SendAll(iovec* parts, int count)
{
    int first = 0;
    while (first < count)
    {
        const ssize_t sent = UnixSocket::SendSome(dataFd_, parts + first, count - first);
        if (sent > 0)
        {
            auto left = static_cast<std::size_t>(sent);
            while (first < count && left >= parts[first].iov_len)
                left -= parts[first++].iov_len;
            if (first < count)
            {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
                parts[first].iov_len -= left;
            }
            continue;
        }
        // Blocking: a send waits for room; shutting the socket down ends it.
        const int error = sent == 0 ? EPIPE : errno;
        FailTransfer(std::strerror(error), error == EPIPE || error == ECONNRESET);
    }
}

int ChannelTransport::WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs)
{
    return SocketChannel::WaitForAny(channels, count, timeoutMs);
}

// Every transport of this system is a SocketChannel.
int SocketChannel::WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs)
{
    const auto socket = [channels](int i) { return static_cast<SocketChannel*>(channels[i]); };
    std::optional<CallScope> inside[kMaxWaitedChannels];
    int fds[kMaxWaitedChannels];
    const int found = EnterForWait(channels, count, inside,
                                   [&](int i)
                                   {
                                       if (socket(i)->HasBufferedBytes())
                                           return true;
                                       fds[i] = socket(i)->dataFd_;
                                       return false;
                                   });
    if (found >= 0)
        return found;
    const int ready = UnixSocket::WaitUntilAnyReceivable(fds, count, timeoutMs);
    if (ready >= 0)
        socket(ready)->foundReadable_.store(true, std::memory_order_relaxed);
    return ready;
}

bool SocketChannel::HasBufferedBytes()
{
    // A reader inside Read takes what is buffered itself.
    std::unique_lock reading(readMutex_, std::try_to_lock);
    return reading.owns_lock() && framer_.HasBufferedBytes();
}

} // namespace Tollmark::Varnock::Channel
