// The Linux transport of a channel: a Unix-domain stream socket, with
// messages received whole into buffers of their own size.
#include "channel/Channel.h"

#include "channel/ChannelError.h"
#include "channel/ChannelFolder.h"
#include "channel/CommunicationChannel.h"
#include "channel/UnixSocket.h"
#include "common/platform/Prefault.h"
#include "toolkit/platform/UserId.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace Tollmark::Varnock::Channel
{
namespace
{

// Small messages arrive whole in one receive through this buffer; larger
// ones are received straight into their own memory.
constexpr std::size_t kInboxBytes = 64 * 1024;

std::string SizeText(unsigned long long bytes)
{
    return std::to_string(bytes) + " bytes";
}

} // namespace

class Channel::Impl
{
public:
    Impl(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::uint32_t Read(void*& data);
    void Write(const void* data, long long length);
    void WriteParts(const void* const* parts, const int* lengths, int count);
    void FreeMessage();
    static int WaitForAny(Impl* const* channels, int count, int timeoutMs);
    void Close();

    const std::string& Info() const { return info_; }
    std::string LastError() const;
    void RememberError(const std::string& text);

private:
    class CallScope;

    void EnsureConnected();
    bool HasBufferedBytes();
    void AcceptPeer();
    void ReceiveExact(char* destination, std::size_t count, bool atMessageStart);
    void SendFramed(iovec* parts, int count, std::uint32_t size);
    void SendAll(iovec* parts, int count);
    [[noreturn]] void FailTransfer(const std::string& what, bool peerGone);
    void MarkBroken(const std::string& text);
    void ReleaseSocketsLocked();
    bool IsClosed() const;

    const std::string path_;
    const bool listening_;
    const int acceptTimeoutMs_;
    std::string info_;

    // Descriptors, close state and the count of calls inside; descriptors are
    // closed by whoever leaves last once the channel is closed.
    mutable std::mutex stateMutex_;
    bool closed_ = false;
    int callsInside_ = 0;
    UnixSocket::Listener listener_;
    int dataFd_ = -1;
    int wakeFd_ = -1;
    std::string brokenText_;
    std::atomic<bool> connected_{false};
    // Set when a wait found the socket readable: the next Read receives at once.
    std::atomic<bool> foundReadable_{false};

    std::mutex acceptMutex_;

    std::mutex readMutex_;
    std::vector<char> inbox_;
    std::size_t inboxBegin_ = 0;
    std::size_t inboxEnd_ = 0;

    std::mutex writeMutex_;

    std::mutex messageMutex_;
    void* message_ = nullptr;

    mutable std::mutex errorMutex_;
    std::string lastError_;
};

// Counts a call as inside the channel; the last call to leave a closed
// channel closes its descriptors, so no call ever uses a closed or reused
// descriptor.
class Channel::Impl::CallScope
{
public:
    explicit CallScope(Impl& channel) : channel_(channel)
    {
        std::lock_guard lock(channel_.stateMutex_);
        if (channel_.closed_)
            throw ChannelError("Channel '" + channel_.path_ + "' has been closed");
        if (!channel_.brokenText_.empty())
            throw ChannelError(channel_.brokenText_);
        ++channel_.callsInside_;
    }
    ~CallScope()
    {
        std::lock_guard lock(channel_.stateMutex_);
        if (--channel_.callsInside_ == 0 && channel_.closed_)
            channel_.ReleaseSocketsLocked();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Impl& channel_;
};

Channel::Impl::Impl(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs)
    : path_(ResolveChannelPath(name)), listening_(!openExisting), acceptTimeoutMs_(timeoutMs),
      inbox_(kInboxBytes)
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
    info_ = "Channel '" + path_ + "': " +
            (listening_ ? "created by this end, which accepts its peer"
                        : "opened by connecting to the end that created it") +
            "; this end " + (answersRequests ? "answers requests" : "sends requests");
}

Channel::Impl::~Impl()
{
    {
        std::lock_guard lock(stateMutex_);
        if (!closed_ && listener_.fd >= 0)
            UnixSocket::RemoveSocketFile(path_, listener_);
        closed_ = true;
        ReleaseSocketsLocked();
    }
    std::free(message_);
}

void Channel::Impl::ReleaseSocketsLocked()
{
    UnixSocket::Close(dataFd_);
    UnixSocket::Close(listener_.fd);
    UnixSocket::Close(wakeFd_);
    dataFd_ = -1;
    listener_.fd = -1;
    wakeFd_ = -1;
}

void Channel::Impl::Close()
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
        ReleaseSocketsLocked();
}

bool Channel::Impl::IsClosed() const
{
    std::lock_guard lock(stateMutex_);
    return closed_;
}

std::string Channel::Impl::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void Channel::Impl::RememberError(const std::string& text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}

void Channel::Impl::MarkBroken(const std::string& text)
{
    std::lock_guard lock(stateMutex_);
    brokenText_ = text;
    // The stream cannot be resynchronised; the peer learns it at once.
    UnixSocket::Shutdown(dataFd_);
}

void Channel::Impl::FailTransfer(const std::string& what, bool peerGone)
{
    if (IsClosed())
        throw ChannelError("Channel '" + path_ + "' has been closed");
    if (peerGone)
        throw ChannelError("Channel '" + path_ + "': the peer has gone away (" + what + ")");
    throw ChannelError("Channel '" + path_ + "': " + what);
}

void Channel::Impl::EnsureConnected()
{
    if (connected_.load(std::memory_order_acquire))
        return;
    std::lock_guard accepting(acceptMutex_);
    if (!connected_.load(std::memory_order_acquire))
        AcceptPeer();
}

void Channel::Impl::AcceptPeer()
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

std::uint32_t Channel::Impl::Read(void*& data)
{
    std::lock_guard reading(readMutex_);
    CallScope scope(*this);
    EnsureConnected();

    unsigned char header[4];
    ReceiveExact(reinterpret_cast<char*>(header), sizeof header, true);
    const std::uint32_t size = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 |
                               std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
    if (size > kMaxMessageBytes)
    {
        const std::string text = "Channel '" + path_ + "': the peer sent a message of " +
                                 SizeText(size) + ", more than the limit of " +
                                 SizeText(kMaxMessageBytes) + "; the channel is unusable now";
        MarkBroken(text);
        throw ChannelError(text);
    }
    // One byte at least, so that an empty message has a valid address too.
    char* bytes = static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)));
    if (bytes == nullptr)
    {
        const std::string text = "Channel '" + path_ + "': cannot allocate " + SizeText(size) +
                                 " for a message; the channel is unusable now";
        MarkBroken(text);
        throw ChannelError(text);
    }
    try
    {
        const Common::Platform::PagePrefault prefault(bytes, size);
        ReceiveExact(bytes, size, false);
    }
    catch (...)
    {
        std::free(bytes);
        throw;
    }
    {
        std::lock_guard lock(messageMutex_);
        std::free(message_);
        message_ = bytes;
    }
    data = bytes;
    return size;
}

void Channel::Impl::ReceiveExact(char* destination, std::size_t count, bool atMessageStart)
{
    while (count > 0)
    {
        if (inboxBegin_ < inboxEnd_)
        {
            const std::size_t taken = std::min(count, inboxEnd_ - inboxBegin_);
            std::memcpy(destination, inbox_.data() + inboxBegin_, taken);
            inboxBegin_ += taken;
            destination += taken;
            count -= taken;
            atMessageStart = false;
            continue;
        }
        inboxBegin_ = inboxEnd_ = 0;
        const bool direct = count >= inbox_.size();
        char* target = direct ? destination : inbox_.data();
        const std::size_t room = direct ? count : inbox_.size();

        // A blocking receive: Close and MarkBroken shut the socket down,
        // which ends it (and the wait before it) at once. A new message is
        // waited for in poll: the receive alone would also wake whenever
        // the peer takes in what this end sent.
        // After a wait that found the socket readable, the receive starts at
        // once (had another reader taken the bytes, it simply blocks).
        if (atMessageStart && !foundReadable_.exchange(false, std::memory_order_relaxed))
            UnixSocket::WaitUntilReceivable(dataFd_);
        const ssize_t received = UnixSocket::ReceiveSome(dataFd_, target, room);
        if (received > 0)
        {
            if (direct)
            {
                destination += received;
                count -= static_cast<std::size_t>(received);
                atMessageStart = false;
            }
            else
            {
                inboxEnd_ = static_cast<std::size_t>(received);
            }
            continue;
        }
        if (received == 0)
            FailTransfer(atMessageStart ? "connection closed"
                                        : "connection closed in the middle of a message",
                         true);
        const int error = errno;
        FailTransfer(std::strerror(error), error == ECONNRESET || error == EPIPE);
    }
}

void Channel::Impl::Write(const void* data, long long length)
{
    if (length < 0)
        throw ChannelError("Channel '" + path_ + "': a message cannot have a negative length (" +
                           std::to_string(length) + ")");
    if (static_cast<unsigned long long>(length) > kMaxMessageBytes)
        throw ChannelError("Channel '" + path_ + "': a message of " + SizeText(length) +
                           " is larger than the limit of " + SizeText(kMaxMessageBytes) +
                           "; nothing was sent");
    if (data == nullptr && length > 0)
        throw ChannelError("Channel '" + path_ + "': no data given for a message of " +
                           SizeText(length));

    iovec part{const_cast<void*>(data), static_cast<std::size_t>(length)};
    SendFramed(&part, length > 0 ? 1 : 0, static_cast<std::uint32_t>(length));
}

void Channel::Impl::WriteParts(const void* const* parts, const int* lengths, int count)
{
    if (count < 0 || count > kMaxMessageParts ||
        (count > 0 && (parts == nullptr || lengths == nullptr)))
        throw ChannelError("Channel '" + path_ + "': a message is made of 0 to " +
                           std::to_string(kMaxMessageParts) + " parts given with their lengths (" +
                           std::to_string(count) + " parts given)");
    iovec pieces[kMaxMessageParts];
    int used = 0;
    unsigned long long total = 0;
    for (int i = 0; i < count; ++i)
    {
        if (lengths[i] < 0)
            throw ChannelError("Channel '" + path_ + "': part " + std::to_string(i) +
                               " of a message cannot have a negative length (" +
                               std::to_string(lengths[i]) + ")");
        if (parts[i] == nullptr && lengths[i] > 0)
            throw ChannelError("Channel '" + path_ + "': no data given for part " +
                               std::to_string(i) + " of " + SizeText(lengths[i]));
        total += static_cast<unsigned long long>(lengths[i]);
        if (lengths[i] > 0)
            pieces[used++] = {const_cast<void*>(parts[i]), static_cast<std::size_t>(lengths[i])};
    }
    if (total > kMaxMessageBytes)
        throw ChannelError("Channel '" + path_ + "': a message of " + SizeText(total) +
                           " is larger than the limit of " + SizeText(kMaxMessageBytes) +
                           "; nothing was sent");
    SendFramed(pieces, used, static_cast<std::uint32_t>(total));
}

// The length header, then the pieces (empty ones left out), in one gathered send.
void Channel::Impl::SendFramed(iovec* pieces, int count, std::uint32_t size)
{
    std::lock_guard writing(writeMutex_);
    CallScope scope(*this);
    EnsureConnected();

    unsigned char header[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    iovec parts[kMaxMessageParts + 1];
    parts[0] = {header, sizeof header};
    std::copy(pieces, pieces + count, parts + 1);
    SendAll(parts, count + 1);
}

void Channel::Impl::SendAll(iovec* parts, int count)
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

int Channel::Impl::WaitForAny(Impl* const* channels, int count, int timeoutMs)
{
    if (count < 1 || count > kMaxWaitedChannels)
        throw ChannelError("A wait for messages watches 1 to " +
                           std::to_string(kMaxWaitedChannels) + " channels (" +
                           std::to_string(count) + " given)");
    std::optional<CallScope> inside[kMaxWaitedChannels];
    int fds[kMaxWaitedChannels];
    for (int i = 0; i < count; ++i)
    {
        Impl& channel = *channels[i];
        try
        {
            inside[i].emplace(channel);
        }
        catch (const ChannelError&)
        {
            return i; // closed or broken: its Read fails at once, with the reason
        }
        channel.EnsureConnected();
        if (channel.HasBufferedBytes())
            return i;
        fds[i] = channel.dataFd_;
    }
    const int ready = UnixSocket::WaitUntilAnyReceivable(fds, count, timeoutMs);
    if (ready >= 0)
        channels[ready]->foundReadable_.store(true, std::memory_order_relaxed);
    return ready;
}

bool Channel::Impl::HasBufferedBytes()
{
    // A reader inside Read takes what is buffered itself.
    std::unique_lock reading(readMutex_, std::try_to_lock);
    return reading.owns_lock() && inboxBegin_ < inboxEnd_;
}

void Channel::Impl::FreeMessage()
{
    std::lock_guard lock(messageMutex_);
    std::free(message_);
    message_ = nullptr;
}

// The channel itself only hands each call to its transport.
Channel::Channel(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs)
    : impl_(std::make_unique<Impl>(name, answersRequests, openExisting, timeoutMs))
{
}

Channel::~Channel() = default;

std::uint32_t Channel::Read(void*& data)
{
    return impl_->Read(data);
}

void Channel::Write(const void* data, long long length)
{
    impl_->Write(data, length);
}

void Channel::WriteParts(const void* const* parts, const int* lengths, int count)
{
    impl_->WriteParts(parts, lengths, count);
}

void Channel::FreeMessage()
{
    impl_->FreeMessage();
}

int Channel::WaitForAny(Channel* const* channels, int count, int timeoutMs)
{
    Impl* impls[kMaxWaitedChannels];
    const int watched = std::clamp(count, 0, kMaxWaitedChannels);
    for (int i = 0; i < watched; ++i)
        impls[i] = channels[i]->impl_.get();
    return Impl::WaitForAny(impls, count, timeoutMs);
}

void Channel::Close()
{
    impl_->Close();
}

const std::string& Channel::Info() const
{
    return impl_->Info();
}

std::string Channel::LastError() const
{
    return impl_->LastError();
}

void Channel::RememberError(const std::string& text)
{
    impl_->RememberError(text);
}

} // namespace Tollmark::Varnock::Channel
