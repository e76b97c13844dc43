#pragma once

// The framing of a channel's byte stream, the same on every system: each
// message is its byte count (u32, little-endian) and then its bytes. The
// framer reads messages through an inbox buffer over the "receive some
// bytes" call its transport provides, and owns the message it handed out.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Channel
{

// The byte stream under a framer, which a transport provides.
class ByteSource
{
public:
    // Receives at least one byte into `target` (`room` bytes at most),
    // blocking until some arrive. `atMessageStart`: nothing of the next
    // message has arrived yet. Throws ChannelError at the end of the stream
    // and on failure.
    virtual std::size_t ReceiveSome(char* target, std::size_t room, bool atMessageStart) = 0;
    // Makes the stream unusable for good: it cannot be resynchronised.
    virtual void MarkBroken(const std::string& text) = 0;

protected:
    ~ByteSource() = default;
};

// Reads messages of one channel; its caller holds the channel's read lock
// around Read and the inbox calls.
class MessageFramer
{
public:
    // Small messages arrive whole in one receive through the inbox.
    static constexpr std::size_t kInboxBytes = 64 * 1024;
    static constexpr std::size_t kHeaderBytes = 4;

    // `receivesDirect`: the rest of a message at least as large as the inbox
    // is received straight into the message's own memory.
    MessageFramer(std::string path, bool receivesDirect);
    ~MessageFramer();
    MessageFramer(const MessageFramer&) = delete;
    MessageFramer& operator=(const MessageFramer&) = delete;

    // Receives the next message into memory owned by the framer until
    // FreeMessage (or the next successful Read); returns its byte count.
    // A header over the limit or memory that cannot be had marks `source`
    // broken. Throws ChannelError.
    std::uint32_t Read(void*& data, ByteSource& source);
    void FreeMessage();

    // Whether received bytes wait in the inbox.
    bool HasBufferedBytes() const { return inboxBegin_ < inboxEnd_; }
    // The inbox's memory, for a transport whose receives fill it on their
    // own (an overlapped read); only while the inbox is empty.
    char* InboxData() { return inbox_.data(); }
    std::size_t InboxSize() const { return inbox_.size(); }

    static void EncodeHeader(std::uint32_t size, unsigned char (&header)[kHeaderBytes]);

private:
    void ReceiveExact(char* destination, std::size_t count, bool atMessageStart,
                      ByteSource& source);

    const std::string path_;
    const bool receivesDirect_;
    std::vector<char> inbox_;
    std::size_t inboxBegin_ = 0;
    std::size_t inboxEnd_ = 0;

    std::mutex messageMutex_;
    void* message_ = nullptr;
};

// "N bytes", as the channel's texts give sizes.
std::string SizeText(unsigned long long bytes);

} // namespace Tollmark::Varnock::Channel
