#pragma once

// What every system's transport behind a Channel shares: the channel's
// state and the count of calls inside it, the checks of what is to be sent,
// the framing of messages and the last error. Each system's transport
// (ChannelLinux.cpp, ChannelWindows.cpp) adds its connection and its byte
// stream, and defines Open and WaitForAny.

#include "channel/ChannelError.h"
#include "channel/CommunicationChannel.h"
#include "channel/MessageFramer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Tollmark::Varnock::Channel
{

// A piece of a message to send.
struct MessagePiece
{
    const char* data;
    std::size_t size;
};

class ChannelTransport : protected ByteSource
{
public:
    // The transport of this system (the arguments are Channel's). Throws
    // ChannelError.
    static std::unique_ptr<ChannelTransport> Open(const std::string& name, bool answersRequests,
                                                  bool openExisting, int timeoutMs);
    // Channel::WaitForAny over transports of this system.
    static int WaitForAny(ChannelTransport* const* channels, int count, int timeoutMs);

    virtual ~ChannelTransport() = default;
    ChannelTransport(const ChannelTransport&) = delete;
    ChannelTransport& operator=(const ChannelTransport&) = delete;

    std::uint32_t Read(void*& data);
    void Write(const void* data, long long length);
    void WriteParts(const void* const* parts, const int* lengths, int count);
    void FreeMessage() { framer_.FreeMessage(); }
    virtual void Close() = 0;

    const std::string& Info() const { return info_; }
    std::string LastError() const;
    void RememberError(const std::string& text);

protected:
    class CallScope;

    // `path`: the channel's resolved name; `receivesDirect` as MessageFramer's.
    ChannelTransport(std::string path, bool answersRequests, bool openExisting, int timeoutMs,
                     bool receivesDirect);

    // Accepts the peer of a listening end (the accept lock is held).
    virtual void AcceptPeer() = 0;
    // Sends the header and the pieces (empty ones left out) of one message,
    // inside a call and under the write lock.
    virtual void SendFrame(const unsigned char (&header)[MessageFramer::kHeaderBytes],
                           const MessagePiece* pieces, int count, std::uint32_t size) = 0;
    // Closes the connection's descriptors or handles (the state lock is held).
    virtual void ReleaseLocked() = 0;

    void EnsureConnected();
    bool IsClosed() const;

    // Enters each of `count` channels for a wait as its Read would (accepting
    // a peer that has not connected yet); returns the index of the first one
    // that is closed or broken, whose Read then fails at once with the
    // reason, or for which `ready(i)` holds; -1 when none.
    template <typename Ready>
    static int EnterForWait(ChannelTransport* const* channels, int count,
                            std::optional<CallScope>* inside, Ready ready);

    const std::string path_;
    const bool listening_;
    const int acceptTimeoutMs_;

    // Close state and the count of calls inside; the connection is released
    // by whoever leaves last once the channel is closed.
    mutable std::mutex stateMutex_;
    bool closed_ = false;
    int callsInside_ = 0;
    std::string brokenText_;
    std::atomic<bool> connected_{false};

    std::mutex readMutex_;
    MessageFramer framer_;

private:
    void Send(const MessagePiece* pieces, int count, std::uint32_t size);

    const std::string info_;

    std::mutex acceptMutex_;
    std::mutex writeMutex_;

    mutable std::mutex errorMutex_;
    std::string lastError_;
};

// Counts a call as inside the channel; the last call to leave a closed
// channel releases its connection, so no call ever uses a closed or reused
// descriptor or handle.
class ChannelTransport::CallScope
{
public:
    explicit CallScope(ChannelTransport& channel);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    ChannelTransport& channel_;
};

template <typename Ready>
int ChannelTransport::EnterForWait(ChannelTransport* const* channels, int count,
                                   std::optional<CallScope>* inside, Ready ready)
{
    if (count < 1 || count > kMaxWaitedChannels)
        throw ChannelError("A wait for messages watches 1 to " +
                           std::to_string(kMaxWaitedChannels) + " channels (" +
                           std::to_string(count) + " given)");
    for (int i = 0; i < count; ++i)
    {
        ChannelTransport& channel = *channels[i];
        try
        {
            inside[i].emplace(channel);
        }
        catch (const ChannelError&)
        {
            return i;
        }
        channel.EnsureConnected();
        if (ready(i))
            return i;
    }
    return -1;
}

} // namespace Tollmark::Varnock::Channel
