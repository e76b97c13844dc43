// The runtime's stopwatches (TimerStore.h).

#include "runtime/services/TimerStore.h"

#include <string>

namespace Tollmark::Varnock::Runtime
{

TimerStore::Timer& TimerStore::At(std::uint32_t timer)
{
    const auto found = timers_.find(timer);
    if (found == timers_.end())
        throw TimerError("no runtime timer with id " + std::to_string(timer));
    return found->second;
}

std::uint32_t TimerStore::Create()
{
    std::lock_guard lock(mutex_);
    const auto id = next_++;
    timers_[id];
    return id;
}

void TimerStore::Delete(std::uint32_t timer)
{
    std::lock_guard lock(mutex_);
    At(timer);
    timers_.erase(timer);
}

void TimerStore::Start(std::uint32_t timer)
{
    std::lock_guard lock(mutex_);
    auto& t = At(timer);
    t.started = Clock::now();
    t.running = true;
}

void TimerStore::Stop(std::uint32_t timer)
{
    std::lock_guard lock(mutex_);
    auto& t = At(timer);
    if (t.running)
        t.stoppedAt = Clock::now() - t.started;
    t.running = false;
}

double TimerStore::ElapsedSeconds(std::uint32_t timer)
{
    std::lock_guard lock(mutex_);
    const auto& t = At(timer);
    const auto elapsed = t.running ? Clock::now() - t.started : t.stoppedAt;
    return std::chrono::duration<double>(elapsed).count();
}

} // namespace Tollmark::Varnock::Runtime
