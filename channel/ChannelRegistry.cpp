// The handle table of the channel library: handles never reused, and a
// channel kept alive while a call on it runs.
#include "channel/ChannelRegistry.h"

namespace Tollmark::Varnock::Channel
{
namespace
{

std::uint64_t IdOf(void* handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

} // namespace

ChannelRegistry& ChannelRegistry::Instance()
{
    static ChannelRegistry* const kRegistry = new ChannelRegistry;
    return *kRegistry;
}

void* ChannelRegistry::Add(std::shared_ptr<Channel> channel)
{
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    entries_.emplace(id, Entry{std::move(channel), false});
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}

std::shared_ptr<Channel> ChannelRegistry::Find(void* handle) const
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(IdOf(handle));
    return found == entries_.end() ? nullptr : found->second.channel;
}

std::shared_ptr<Channel> ChannelRegistry::TakeForClosing(void* handle)
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(IdOf(handle));
    if (found == entries_.end() || found->second.closed)
        return nullptr;
    found->second.closed = true;
    std::shared_ptr<Channel> channel = found->second.channel;
    closedOrder_.push_back(found->first);
    if (closedOrder_.size() > kKeptClosedChannels)
    {
        entries_.erase(closedOrder_.front());
        closedOrder_.pop_front();
    }
    return channel;
}

} // namespace Tollmark::Varnock::Channel
