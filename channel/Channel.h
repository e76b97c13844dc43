#pragma once

#include "channel/UnixSocket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Channel
{

// One end of a channel: a Unix stream socket carrying length-prefixed
// messages. One reader and one writer may work at once; Close may run while
// both are inside a call and makes them fail. Operations throw ChannelError.
class Channel
{
public:
    Channel(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Receives the next message into memory owned by the channel until
    // FreeMessage (or the next successful Read); returns its byte count.
    std::uint32_t Read(void*& data);
    void Write(const void* data, long long length);
    // One message made of `count` pieces sent in order, as if joined.
    void WriteParts(const void* const* parts, const int* lengths, int count);
    void FreeMessage();
    // Waits until one of `count` channels (at most MaxWaitedChannels) has a
    // message to read, or has ended, so that its next Read starts without
    // waiting; returns its index, or -1 when none within timeoutMs (negative:
    // without limit). A channel whose peer has not connected yet is accepted
    // first, as its first Read would. With two readers of one channel, the
    // other may take the message first: a reader checks again before it reads.
    static int WaitForAny(Channel* const* channels, int count, int timeoutMs);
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

} // namespace Tollmark::Varnock::Channel
