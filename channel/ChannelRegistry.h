#pragma once

// The handles the channel library gives out and the channels behind them.

#include "channel/Channel.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Tollmark::Varnock::Channel
{

// Maps the opaque handles callers hold to channels. Handles are numbers that
// are never reused, so a stale handle can never reach a newer channel. A
// call holds its own reference while it runs, so a channel closed meanwhile
// lives until that call has left. Closed channels stay findable for a while
// (their calls fail with "has been closed" and a message still held can be
// freed); the oldest are forgotten beyond KeptClosedChannels.
class ChannelRegistry
{
public:
    static constexpr std::size_t kKeptClosedChannels = 64;

    // The one registry of the process; never destroyed, so that calls still
    // running while the process ends find it intact.
    static ChannelRegistry& Instance();

    void* Add(std::shared_ptr<Channel> channel);
    // The channel of a handle, open or recently closed; null if unknown.
    std::shared_ptr<Channel> Find(void* handle) const;
    // Marks the handle closed and returns its channel; null if it is not open.
    std::shared_ptr<Channel> TakeForClosing(void* handle);

private:
    struct Entry
    {
        std::shared_ptr<Channel> channel;
        bool closed = false;
    };

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::deque<std::uint64_t> closedOrder_;
};

} // namespace Tollmark::Varnock::Channel
