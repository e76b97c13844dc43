// The part of a channel's transport that is the same on every system: its
// call count and state, the checks of messages to send and their framing.
#include "channel/ChannelTransport.h"

#include <utility>

namespace Tollmark::Varnock::Channel
{

ChannelTransport::ChannelTransport(std::string path, bool answersRequests, bool openExisting,
                                   int timeoutMs, bool receivesDirect)
    : path_(std::move(path)), listening_(!openExisting), acceptTimeoutMs_(timeoutMs),
      framer_(path_, receivesDirect),
      info_("Channel '" + path_ + "': " +
            (listening_ ? "created by this end, which accepts its peer"
                        : "opened by connecting to the end that created it") +
            "; this end " + (answersRequests ? "answers requests" : "sends requests"))
{
}

ChannelTransport::CallScope::CallScope(ChannelTransport& channel) : channel_(channel)
{
    std::lock_guard lock(channel_.stateMutex_);
    if (channel_.closed_)
        throw ChannelError("Channel '" + channel_.path_ + "' has been closed");
    if (!channel_.brokenText_.empty())
        throw ChannelError(channel_.brokenText_);
    ++channel_.callsInside_;
}

ChannelTransport::CallScope::~CallScope()
{
    std::lock_guard lock(channel_.stateMutex_);
    if (--channel_.callsInside_ == 0 && channel_.closed_)
        channel_.ReleaseLocked();
}

bool ChannelTransport::IsClosed() const
{
    std::lock_guard lock(stateMutex_);
    return closed_;
}

std::string ChannelTransport::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void ChannelTransport::RememberError(const std::string& text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}

void ChannelTransport::EnsureConnected()
{
    if (connected_.load(std::memory_order_acquire))
        return;
    std::lock_guard accepting(acceptMutex_);
    if (!connected_.load(std::memory_order_acquire))
        AcceptPeer();
}

std::uint32_t ChannelTransport::Read(void*& data)
{
    std::lock_guard reading(readMutex_);
    CallScope scope(*this);
    EnsureConnected();
    return framer_.Read(data, *this);
}

void ChannelTransport::Write(const void* data, long long length)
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
    const MessagePiece piece{static_cast<const char*>(data), static_cast<std::size_t>(length)};
    Send(&piece, length > 0 ? 1 : 0, static_cast<std::uint32_t>(length));
}

void ChannelTransport::WriteParts(const void* const* parts, const int* lengths, int count)
{
    if (count < 0 || count > kMaxMessageParts ||
        (count > 0 && (parts == nullptr || lengths == nullptr)))
        throw ChannelError("Channel '" + path_ + "': a message is made of 0 to " +
                           std::to_string(kMaxMessageParts) + " parts given with their lengths (" +
                           std::to_string(count) + " parts given)");
    MessagePiece pieces[kMaxMessageParts];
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
            pieces[used++] = {static_cast<const char*>(parts[i]),
                              static_cast<std::size_t>(lengths[i])};
    }
    if (total > kMaxMessageBytes)
        throw ChannelError("Channel '" + path_ + "': a message of " + SizeText(total) +
                           " is larger than the limit of " + SizeText(kMaxMessageBytes) +
                           "; nothing was sent");
    Send(pieces, used, static_cast<std::uint32_t>(total));
}

void ChannelTransport::Send(const MessagePiece* pieces, int count, std::uint32_t size)
{
    std::lock_guard writing(writeMutex_);
    CallScope scope(*this);
    EnsureConnected();
    unsigned char header[MessageFramer::kHeaderBytes];
    MessageFramer::EncodeHeader(size, header);
    SendFrame(header, pieces, count, size);
}

} // namespace Tollmark::Varnock::Channel
