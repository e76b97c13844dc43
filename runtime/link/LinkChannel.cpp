// The runtime's use of the channel library: a channel opened by name, whole
// messages written and read, and the library's memory given back.

#include "runtime/link/LinkChannel.h"

#include "channel/CommunicationChannel.h"

#include <utility>

namespace Tollmark::Varnock::Runtime::Link
{
namespace
{

std::string Option(void* handle, int option)
{
    char buffer[256] = {};
    std::size_t size = sizeof buffer;
    if (GetChannelOption(handle, option, buffer, &size) < 0)
        return {};
    return buffer;
}

} // namespace

LinkChannel::LinkChannel(const std::string& channelName, bool answersRequests, int acceptTimeoutMs)
    : name(channelName)
{
    handle_ = InitChannel(name.c_str(), answersRequests ? 1 : 0, 0, acceptTimeoutMs);
    if (handle_ == nullptr)
    {
        std::string text = Option(nullptr, Tollmark::Varnock::Channel::kLastErrorOption);
        throw ChannelFailure(text.empty() ? "Could not create the channel '" + name + "'" : text);
    }
}

LinkChannel::~LinkChannel()
{
    Close();
}

LinkChannel::Message::Message(Message&& other) noexcept
    : channel_(std::exchange(other.channel_, nullptr)), bytes_(other.bytes_)
{
}

void LinkChannel::Message::Release() noexcept
{
    if (channel_ != nullptr)
        FreeChannelMemory(std::exchange(channel_, nullptr)->handle_);
}

void LinkChannel::Write(std::span<const std::uint8_t> message)
{
    if (WriteData(handle_, message.data(), static_cast<int>(message.size())) < 0)
        throw ChannelFailure(ErrorText());
}

LinkChannel::Message LinkChannel::Read()
{
    void* data = nullptr;
    int count = ReadData(handle_, &data);
    if (count < 0)
        throw ChannelFailure(ErrorText());
    return Message(
        *this, Wire::Bytes(static_cast<const std::uint8_t*>(data), data == nullptr ? 0 : count));
}

int LinkChannel::WaitForMessage(std::initializer_list<LinkChannel*> channels, int timeoutMs)
{
    void* handles[Tollmark::Varnock::Channel::kMaxWaitedChannels];
    int count = 0;
    for (LinkChannel* channel : channels)
        if (count < Tollmark::Varnock::Channel::kMaxWaitedChannels)
            handles[count++] = channel->handle_;
    const int ready = ::WaitForMessage(handles, count, timeoutMs);
    if (ready == -2)
        throw ChannelFailure((*channels.begin())->ErrorText());
    return ready;
}

void LinkChannel::Close() noexcept
{
    if (handle_ != nullptr)
        CloseChannel(handle_);
}

std::string LinkChannel::Info()
{
    return Option(handle_, Tollmark::Varnock::Channel::kInfoOption);
}

std::string LinkChannel::ErrorText()
{
    std::string text = Option(handle_, Tollmark::Varnock::Channel::kLastErrorOption);
    return text.empty() ? "channel '" + name + "' failed" : text;
}

} // namespace Tollmark::Varnock::Runtime::Link
