// The messages of a Windows channel: length-prefixed frames read through an
// inbox that one overlapped read at a time fills, written whole under the
// write lock, and the wait for the first of several channels to have one.

#include "channel/PipeChannel.h"

#include "channel/CommunicationChannel.h"
#include "channel/PipeIo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace Tollmark::Varnock::Channel
{
namespace
{

std::string SizeText(unsigned long long bytes)
{
    return std::to_string(bytes) + " bytes";
}

} // namespace

void Channel::Impl::StartInboxRead()
{
    inboxBegin_ = inboxEnd_ = 0;
    ResetEvent(readOperation_.hEvent);
    const BOOL done =
        ReadFile(pipe_, inbox_.data(), static_cast<DWORD>(inbox_.size()), nullptr, &readOperation_);
    // Finished at once or pending: either way its result is collected later
    // (a failure too: GetOverlappedResult then reports it).
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    readPending_ = done || error == ERROR_IO_PENDING;
    if (!readPending_)
    {
        // Failed at once: the event tells waiters to come and see.
        SetEvent(readOperation_.hEvent);
        readFailure_ = error;
    }
}

bool Channel::Impl::TakeInboxRead(DWORD& error)
{
    DWORD moved = CompleteOverlapped(pipe_, readOperation_, TRUE, wakeEvent_, error);
    readPending_ = false;
    if (error == ERROR_IO_INCOMPLETE)
    {
        // Still under way: wait for it or for the channel's end.
        moved = AwaitOverlapped(pipe_, readOperation_, wakeEvent_, error);
    }
    if (error == ERROR_SUCCESS && moved == 0)
        error = ERROR_BROKEN_PIPE;
    inboxEnd_ = error == ERROR_SUCCESS ? moved : 0;
    return error == ERROR_SUCCESS;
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
        if (!readPending_)
        {
            if (readFailure_ != ERROR_SUCCESS)
            {
                const DWORD error = readFailure_;
                readFailure_ = ERROR_SUCCESS;
                FailTransfer(error, atMessageStart);
            }
            StartInboxRead();
            if (!readPending_)
                continue;
        }
        DWORD error = ERROR_SUCCESS;
        if (!TakeInboxRead(error))
            FailTransfer(error, atMessageStart);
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
    const Piece piece{static_cast<const char*>(data), static_cast<std::size_t>(length)};
    SendFramed(&piece, length > 0 ? 1 : 0, static_cast<std::uint32_t>(length));
}

void Channel::Impl::WriteParts(const void* const* parts, const int* lengths, int count)
{
    if (count < 0 || count > kMaxMessageParts ||
        (count > 0 && (parts == nullptr || lengths == nullptr)))
        throw ChannelError("Channel '" + path_ + "': a message is made of 0 to " +
                           std::to_string(kMaxMessageParts) + " parts given with their lengths (" +
                           std::to_string(count) + " parts given)");
    Piece pieces[kMaxMessageParts];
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
    SendFramed(pieces, used, static_cast<std::uint32_t>(total));
}

// The length header and the pieces: small messages joined into one write,
// larger ones written piece by piece (the write lock keeps them together).
void Channel::Impl::SendFramed(const Piece* pieces, int count, std::uint32_t size)
{
    std::lock_guard writing(writeMutex_);
    CallScope scope(*this);
    EnsureConnected();

    const unsigned char header[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    if (size <= kInboxBytes)
    {
        char joined[4 + kInboxBytes];
        std::memcpy(joined, header, sizeof header);
        std::size_t at = sizeof header;
        for (int i = 0; i < count; ++i)
        {
            std::memcpy(joined + at, pieces[i].data, pieces[i].size);
            at += pieces[i].size;
        }
        SendAll(joined, at);
        return;
    }
    SendAll(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < count; ++i)
        SendAll(pieces[i].data, pieces[i].size);
}

void Channel::Impl::SendAll(const char* data, std::size_t size)
{
    while (size > 0)
    {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        ResetEvent(writeOperation_.hEvent);
        const BOOL started = WriteFile(pipe_, data, chunk, nullptr, &writeOperation_);
        DWORD error = ERROR_SUCCESS;
        const DWORD written =
            CompleteOverlapped(pipe_, writeOperation_, started, wakeEvent_, error);
        if (error != ERROR_SUCCESS)
            FailTransfer(error, true);
        if (written == 0)
            FailTransfer(ERROR_NO_DATA, true);
        data += written;
        size -= written;
    }
}

int Channel::Impl::WaitForAny(Impl* const* channels, int count, int timeoutMs)
{
    if (count < 1 || count > kMaxWaitedChannels)
        throw ChannelError("A wait for messages watches 1 to " +
                           std::to_string(kMaxWaitedChannels) + " channels (" +
                           std::to_string(count) + " given)");
    std::optional<CallScope> inside[kMaxWaitedChannels];
    HANDLE events[kMaxWaitedChannels];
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
        {
            // A reader inside Read has its own read under way, whose event
            // is the one waited on below.
            std::unique_lock reading(channel.readMutex_, std::try_to_lock);
            if (reading.owns_lock())
            {
                if (channel.inboxBegin_ < channel.inboxEnd_)
                    return i;
                if (!channel.readPending_ && channel.readFailure_ == ERROR_SUCCESS)
                    channel.StartInboxRead();
            }
        }
        events[i] = channel.readOperation_.hEvent;
    }
    const DWORD outcome =
        WaitForMultipleObjects(static_cast<DWORD>(count), events, FALSE,
                               timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (outcome >= WAIT_OBJECT_0 && outcome < WAIT_OBJECT_0 + static_cast<DWORD>(count))
        return static_cast<int>(outcome - WAIT_OBJECT_0);
    return -1;
}

void Channel::Impl::FreeMessage()
{
    std::lock_guard lock(messageMutex_);
    std::free(message_);
    message_ = nullptr;
}
} // namespace Tollmark::Varnock::Channel
