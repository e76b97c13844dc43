// Reading length-prefixed messages through an inbox buffer: the part of a
// channel's receiving that is the same over every system's byte stream.
#include "channel/MessageFramer.h"

#include "channel/ChannelError.h"
#include "channel/CommunicationChannel.h"
#include "common/platform/Prefault.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Tollmark::Varnock::Channel
{

std::string SizeText(unsigned long long bytes)
{
    return std::to_string(bytes) + " bytes";
}

MessageFramer::MessageFramer(std::string path, bool receivesDirect)
    : path_(std::move(path)), receivesDirect_(receivesDirect), inbox_(kInboxBytes)
{
}

MessageFramer::~MessageFramer()
{
    std::free(message_);
}

void MessageFramer::EncodeHeader(std::uint32_t size, unsigned char (&header)[kHeaderBytes])
{
    header[0] = static_cast<unsigned char>(size);
    header[1] = static_cast<unsigned char>(size >> 8);
    header[2] = static_cast<unsigned char>(size >> 16);
    header[3] = static_cast<unsigned char>(size >> 24);
}

std::uint32_t MessageFramer::Read(void*& data, ByteSource& source)
{
    unsigned char header[kHeaderBytes];
    ReceiveExact(reinterpret_cast<char*>(header), sizeof header, true, source);
    const std::uint32_t size = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 |
                               std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
    if (size > kMaxMessageBytes)
    {
        const std::string text = "Channel '" + path_ + "': the peer sent a message of " +
                                 SizeText(size) + ", more than the limit of " +
                                 SizeText(kMaxMessageBytes) + "; the channel is unusable now";
        source.MarkBroken(text);
        throw ChannelError(text);
    }
    // One byte at least, so that an empty message has a valid address too.
    char* bytes = static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)));
    if (bytes == nullptr)
    {
        const std::string text = "Channel '" + path_ + "': cannot allocate " + SizeText(size) +
                                 " for a message; the channel is unusable now";
        source.MarkBroken(text);
        throw ChannelError(text);
    }
    try
    {
        const Common::Platform::PagePrefault prefault(bytes, size);
        ReceiveExact(bytes, size, false, source);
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

void MessageFramer::ReceiveExact(char* destination, std::size_t count, bool atMessageStart,
                                 ByteSource& source)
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
        inboxBegin_ = inboxEnd_ = 0;
        const bool direct = receivesDirect_ && count >= inbox_.size();
        char* target = direct ? destination : inbox_.data();
        const std::size_t room = direct ? count : inbox_.size();
        const std::size_t received = source.ReceiveSome(target, room, atMessageStart);
        if (direct)
        {
            destination += received;
            count -= received;
            atMessageStart = false;
        }
        else
        {
            inboxEnd_ = received;
        }
    }
}

void MessageFramer::FreeMessage()
{
    std::lock_guard lock(messageMutex_);
    std::free(message_);
    message_ = nullptr;
}

} // namespace Tollmark::Varnock::Channel
