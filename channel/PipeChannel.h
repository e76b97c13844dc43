#pragma once

// The Windows transport behind a Channel: one end of a named pipe in byte
// mode, opened for overlapped I/O. Its connection and lifetime live in
// ChannelWindows.cpp, its messages and the wait for them in
// PipeTransferWindows.cpp.

#include "channel/ChannelTransport.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Channel
{

class PipeChannel final : public ChannelTransport
{
public:
    PipeChannel(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs);
    ~PipeChannel() override;

    void Close() override;
    static int WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs);

private:
    void Listen();
    void Connect();
    void AcceptPeer() override;
    void StartInboxRead();
    DWORD TakeInboxRead(DWORD& error);
    std::size_t ReceiveSome(char* target, std::size_t room, bool atMessageStart) override;
    void SendFrame(const unsigned char (&header)[MessageFramer::kHeaderBytes],
                   const MessagePiece* pieces, int count, std::uint32_t size) override;
    void SendAll(const char* data, std::size_t size);
    [[noreturn]] void FailTransfer(DWORD error, bool atMessageStart);
    void MarkBroken(const std::string& text) override;
    void ReleaseLocked() override;

    // Handles, guarded by the state lock.
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    // Signalled by Close: ends every wait of this channel.
    HANDLE wakeEvent_ = nullptr;

    // The framer's inbox is filled by one overlapped read at a time, which a
    // wait for messages may start and a later Read collects (under the read
    // lock).
    OVERLAPPED readOperation_{};
    bool readPending_ = false;
    DWORD readFailure_ = ERROR_SUCCESS; // a read that failed as it started

    // Under the write lock.
    OVERLAPPED writeOperation_{};
};

} // namespace Tollmark::Varnock::Channel
