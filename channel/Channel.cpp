// The channel object: it hands each call to the transport of its system.
#include "channel/Channel.h"

#include "channel/ChannelTransport.h"

#include <algorithm>

namespace Tollmark::Varnock::Channel
{

Channel::Channel(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs)
    : transport_(ChannelTransport::Open(name, answersRequests, openExisting, timeoutMs))
{
}

Channel::~Channel() = default;

std::uint32_t Channel::Read(void*& data)
{
    return transport_->Read(data);
}

void Channel::Write(const void* data, long long length)
{
    transport_->Write(data, length);
}

void Channel::WriteParts(const void* const* parts, const int* lengths, int count)
{
    transport_->WriteParts(parts, lengths, count);
}

void Channel::FreeMessage()
{
    transport_->FreeMessage();
}

int Channel::WaitForAny(Channel* const* channels, int count, int timeoutMs)
{
    ChannelTransport* transports[kMaxWaitedChannels];
    const int watched = std::clamp(count, 0, kMaxWaitedChannels);
    for (int i = 0; i < watched; ++i)
        transports[i] = channels[i]->transport_.get();
    return ChannelTransport::WaitForAny(transports, count, timeoutMs);
}

void Channel::Close()
{
    transport_->Close();
}

const std::string& Channel::Info() const
{
    return transport_->Info();
}

std::string Channel::LastError() const
{
    return transport_->LastError();
}

void Channel::RememberError(const std::string& text)
{
    transport_->RememberError(text);
}

} // namespace Tollmark::Varnock::Channel
