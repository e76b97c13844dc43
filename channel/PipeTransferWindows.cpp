// The messages of a Windows channel: length-prefixed frames read through an
// inbox that one overlapped read at a time fills, written whole under the
// write lock, and the wait for the first of several channels to have one.

#include "channel/PipeChannel.h"

#include "channel/PipeIo.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Tollmark::Varnock::Channel
{

// Only while the inbox is empty.
void PipeChannel::StartInboxRead()
{
    ResetEvent(readOperation_.hEvent);
    const BOOL done = ReadFile(pipe_, framer_.InboxData(), static_cast<DWORD>(framer_.InboxSize()),
                               nullptr, &readOperation_);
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

DWORD PipeChannel::TakeInboxRead(DWORD& error)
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
    return error == ERROR_SUCCESS ? moved : 0;
}

// Fills the inbox (`target`): collects the read under way, which a wait may
// have started, or starts one.
std::size_t PipeChannel::ReceiveSome(char*, std::size_t, bool atMessageStart)
{
    if (!readPending_)
    {
        if (readFailure_ == ERROR_SUCCESS)
            StartInboxRead();
        if (!readPending_)
        {
            const DWORD error = readFailure_;
            readFailure_ = ERROR_SUCCESS;
            FailTransfer(error, atMessageStart);
        }
    }
    DWORD error = ERROR_SUCCESS;
    const DWORD moved = TakeInboxRead(error);
    if (error != ERROR_SUCCESS)
        FailTransfer(error, atMessageStart);
    return moved;
}

// The length header and the pieces: small messages joined into one write,
// larger ones written piece by piece (the write lock keeps them together).
void PipeChannel::SendFrame(const unsigned char (&header)[MessageFramer::kHeaderBytes],
                            const MessagePiece* pieces, int count, std::uint32_t size)
{
    if (size <= MessageFramer::kInboxBytes)
    {
        char joined[MessageFramer::kHeaderBytes + MessageFramer::kInboxBytes];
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

void PipeChannel::SendAll(const char* data, std::size_t size)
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

int ChannelTransport::WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs)
{
    return PipeChannel::WaitForAny(channels, count, timeoutMs);
}

// Every transport of this system is a PipeChannel.
int PipeChannel::WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs)
{
    std::optional<CallScope> inside[kMaxWaitedChannels];
    HANDLE events[kMaxWaitedChannels];
    const int found =
        EnterForWait(channels, count, inside,
                     [&](int i)
                     {
                         PipeChannel& channel = *static_cast<PipeChannel*>(channels[i]);
                         // A reader inside Read has its own read under way, whose event
                         // is the one waited on below.
                         std::unique_lock reading(channel.readMutex_, std::try_to_lock);
                         if (reading.owns_lock())
                         {
                             if (channel.framer_.HasBufferedBytes())
                                 return true;
                             if (!channel.readPending_ && channel.readFailure_ == ERROR_SUCCESS)
                                 channel.StartInboxRead();
                         }
                         events[i] = channel.readOperation_.hEvent;
                         return false;
                     });
    if (found >= 0)
        return found;
    const DWORD outcome =
        WaitForMultipleObjects(static_cast<DWORD>(count), events, FALSE,
                               timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (outcome >= WAIT_OBJECT_0 && outcome < WAIT_OBJECT_0 + static_cast<DWORD>(count))
        return static_cast<int>(outcome - WAIT_OBJECT_0);
    return -1;
}

} // namespace Tollmark::Varnock::Channel
