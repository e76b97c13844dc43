#pragma once

// The channel object behind each handle of the channel library: one end of
// a connection carrying length-prefixed messages, with the transport of the
// system behind it.

#include <cstdint>
#include <memory>
#include <string>

namespace Tollmark::Varnock::Channel
{

class ChannelTransport;

// One end of a channel: a byte stream (a Unix-domain socket on Linux, a
// named pipe on Windows) carrying length-prefixed messages. One reader and one writer may work at
// once; Close may run while both are inside a call and makes them fail. Operations throw
// ChannelError.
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

    const std::string& Info() const;
    std::string LastError() const;
    void RememberError(const std::string& text);

private:
    // The transport of this system (ChannelLinux.cpp, ChannelWindows.cpp).
    std::unique_ptr<ChannelTransport> transport_;
};

} // namespace Tollmark::Varnock::Channel
