#pragma once
// One end of a channel of CommunicationChannel.so, created and owned by the
// runtime side: the peer (the block in its host) connects to it.

#include "common/link/WireBuffer.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime::Link
{

namespace Wire = Tollmark::Varnock::Common::Link;

// A channel failure: the channel's own error text.
class ChannelFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LinkChannel
{
public:
    // Creates the channel and listens; the first read or write accepts the
    // peer within acceptTimeoutMs (negative: without limit).
    // answersRequests: whether this end answers the requests of the channel.
    LinkChannel(const std::string& name, bool answersRequests, int acceptTimeoutMs);
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    // A message read; its bytes stay valid until the next Read or Release.
    class Message
    {
    public:
        explicit Message(LinkChannel& channel, Wire::Bytes bytes)
            : channel_(&channel), bytes_(bytes)
        {
        }
        Message(Message&& other) noexcept;
        Message& operator=(Message&&) = delete;
        ~Message() { Release(); }
        Wire::Bytes Bytes() const { return bytes_; }
        void Release() noexcept;

    private:
        LinkChannel* channel_;
        Wire::Bytes bytes_;
    };

    void Write(std::span<const std::uint8_t> message);
    Message Read();
    // Waits until one of the channels has a message to read (or has ended, so
    // that its Read fails at once); returns its index, or -1 when none came
    // within timeoutMs (negative: without limit) or the wait was interrupted.
    // When another thread reads the same channel it may take the message
    // first: check again before reading. A failed wait throws ChannelFailure.
    static int WaitForMessage(std::initializer_list<LinkChannel*> channels, int timeoutMs);

    // Makes calls in other threads fail and return; later calls fail.
    void Close() noexcept;

    const std::string& Name() const { return name; }
    std::string Info();

private:
    std::string ErrorText();

    std::string name;
    void* handle_ = nullptr;
};

} // namespace Tollmark::Varnock::Runtime::Link
