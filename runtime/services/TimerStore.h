#pragma once
// The store behind the timer calls: stopwatches by id.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{

class TimerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Stopwatches kept by the runtime for its blocks. A timer counts from its
// start; a stopped timer keeps the time it had when it stopped.
class TimerStore
{
public:
    std::uint32_t Create();
    void Delete(std::uint32_t timer);
    void Start(std::uint32_t timer);
    void Stop(std::uint32_t timer);
    double ElapsedSeconds(std::uint32_t timer);
    double ElapsedMs(std::uint32_t timer) { return ElapsedSeconds(timer) * 1000.0; }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        Clock::time_point started{};
        Clock::duration stoppedAt{};
        bool running = false;
    };
    Timer& At(std::uint32_t timer);

    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, Timer> timers_;
};

} // namespace Tollmark::Varnock::Runtime
