#pragma once

// The Windows channel behind a Channel: one end of a named pipe in byte
// mode, opened for overlapped I/O. Its connection and lifetime live in
// ChannelWindows.cpp, its messages and the wait for them in
// PipeTransferWindows.cpp.

#include "channel/Channel.h"

#include "channel/ChannelError.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Channel
{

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
    static constexpr std::size_t kInboxBytes = 64 * 1024;
    struct Piece
    {
        const char* data;
        std::size_t size;
    };

    void Listen();
    void Connect();
    void EnsureConnected();
    void AcceptPeer();
    void StartInboxRead();
    bool TakeInboxRead(DWORD& error);
    void ReceiveExact(char* destination, std::size_t count, bool atMessageStart);
    void SendFramed(const Piece* pieces, int count, std::uint32_t size);
    void SendAll(const char* data, std::size_t size);
    [[noreturn]] void FailTransfer(DWORD error, bool atMessageStart);
    void MarkBroken(const std::string& text);
    void ReleaseHandlesLocked();
    bool IsClosed() const;

    const std::string path_;
    const bool listening_;
    const int acceptTimeoutMs_;
    std::string info_;

    mutable std::mutex stateMutex_;
    bool closed_ = false;
    int callsInside_ = 0;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    // Signalled by Close: ends every wait of this channel.
    HANDLE wakeEvent_ = nullptr;
    std::string brokenText_;
    std::atomic<bool> connected_{false};

    std::mutex acceptMutex_;

    // The inbox is filled by one overlapped read at a time, which a wait for
    // messages may start and a later Read collects.
    std::mutex readMutex_;
    std::vector<char> inbox_;
    std::size_t inboxBegin_ = 0;
    std::size_t inboxEnd_ = 0;
    OVERLAPPED readOperation_{};
    bool readPending_ = false;
    DWORD readFailure_ = ERROR_SUCCESS; // a read that failed as it started

    std::mutex writeMutex_;
    OVERLAPPED writeOperation_{};

    std::mutex messageMutex_;
    void* message_ = nullptr;

    mutable std::mutex errorMutex_;
    std::string lastError_;
};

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
            channel_.ReleaseHandlesLocked();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Impl& channel_;
};

} // namespace Tollmark::Varnock::Channel
