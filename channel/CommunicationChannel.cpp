// The library's exported functions: each finds the channel of its handle,
// runs the operation and turns every failure into a negative result whose
// text GetChannelOption(handle, 1, ...) delivers. No exception leaves them.

#include "channel/CommunicationChannel.h"

#include "channel/Channel.h"
#include "channel/ChannelError.h"
#include "channel/ChannelRegistry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>

using Tollmark::Varnock::Channel::Channel;
using Tollmark::Varnock::Channel::ChannelRegistry;

namespace
{

thread_local std::string lastInitError;

std::string FailureText(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const std::bad_alloc&)
    {
        return "Channel operation failed: out of memory";
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "Channel operation failed for an unknown reason";
    }
}

int DeliverText(const std::string& text, char* buffer, std::size_t capacity)
{
    const std::size_t copied = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

} // namespace

extern "C" void* InitChannel(const char* name, int answersRequests, int openExisting, int timeoutMs)
{
    try
    {
        if (name == nullptr)
            throw Tollmark::Varnock::Channel::ChannelError("Channel name is missing (null)");
        auto channel =
            std::make_shared<Channel>(name, answersRequests != 0, openExisting != 0, timeoutMs);
        return ChannelRegistry::Instance().Add(std::move(channel));
    }
    catch (...)
    {
        try
        {
            lastInitError = FailureText(std::current_exception());
        }
        catch (...)
        {
            // No memory even for the text: the null result still tells.
        }
        return nullptr;
    }
}

extern "C" int CloseChannel(void* handle)
{
    try
    {
        const auto channel = ChannelRegistry::Instance().TakeForClosing(handle);
        if (channel == nullptr)
            return -1;
        channel->Close();
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}

extern "C" int WriteData(void* handle, const void* data, int length)
{
    std::shared_ptr<Channel> channel;
    try
    {
        channel = ChannelRegistry::Instance().Find(handle);
        if (channel == nullptr)
            return -1;
        channel->Write(data, length);
        return length;
    }
    catch (...)
    {
        if (channel != nullptr)
            channel->RememberError(FailureText(std::current_exception()));
        return -1;
    }
}

extern "C" int WriteDataParts(void* handle, const void* const* parts, const int* lengths, int count)
{
    std::shared_ptr<Channel> channel;
    try
    {
        channel = ChannelRegistry::Instance().Find(handle);
        if (channel == nullptr)
            return -1;
        channel->WriteParts(parts, lengths, count);
        long long total = 0;
        for (int i = 0; i < count; ++i)
            total += lengths[i];
        return static_cast<int>(total);
    }
    catch (...)
    {
        if (channel != nullptr)
            channel->RememberError(FailureText(std::current_exception()));
        return -1;
    }
}

extern "C" int ReadData(void* handle, void** data)
{
    std::shared_ptr<Channel> channel;
    try
    {
        channel = ChannelRegistry::Instance().Find(handle);
        if (channel == nullptr)
            return -1;
        if (data == nullptr)
            throw Tollmark::Varnock::Channel::ChannelError(
                "ReadData needs a place for the message's address (data is null)");
        *data = nullptr;
        void* message = nullptr;
        const std::uint32_t size = channel->Read(message);
        *data = message;
        return static_cast<int>(size);
    }
    catch (...)
    {
        if (channel != nullptr)
            channel->RememberError(FailureText(std::current_exception()));
        return -1;
    }
}

extern "C" int WaitForMessage(void* const* handles, int count, int timeoutMs)
{
    using namespace Tollmark::Varnock::Channel;
    std::shared_ptr<Channel> found[kMaxWaitedChannels];
    Channel* channels[kMaxWaitedChannels];
    if (handles == nullptr || count < 1 || count > kMaxWaitedChannels)
        return -2;
    try
    {
        for (int i = 0; i < count; ++i)
        {
            found[i] = ChannelRegistry::Instance().Find(handles[i]);
            if (found[i] == nullptr)
                return -2;
            channels[i] = found[i].get();
        }
        return Channel::WaitForAny(channels, count, timeoutMs);
    }
    catch (...)
    {
        const std::string text = FailureText(std::current_exception());
        for (const auto& channel : found)
            if (channel != nullptr)
                channel->RememberError(text);
        return -2;
    }
}

extern "C" int GetChannelOption(void* handle, int option, char* buffer, std::size_t* size)
{
    using namespace Tollmark::Varnock::Channel;
    try
    {
        if (buffer == nullptr || size == nullptr || *size == 0)
            return -1;
        if (option != kInfoOption && option != kLastErrorOption)
            return -1;
        if (handle == nullptr)
            return option == kLastErrorOption ? DeliverText(lastInitError, buffer, *size) : -1;
        const auto channel = ChannelRegistry::Instance().Find(handle);
        if (channel == nullptr)
            return -1;
        return DeliverText(option == kInfoOption ? channel->Info() : channel->LastError(), buffer,
                           *size);
    }
    catch (...)
    {
        return -1;
    }
}

extern "C" void FreeChannelMemory(void* handle)
{
    try
    {
        if (const auto channel = ChannelRegistry::Instance().Find(handle))
            channel->FreeMessage();
    }
    catch (...)
    {
        // Finding a channel allocates nothing; nothing to report here.
    }
}
