// The deadline of a VISA wait.
#pragma once

#include <chrono>
#include <cstdint>

namespace Tollmark::Varnock::Runtime::Visa
{

// The moment by which a wait must end; "never" waits without limit.
class Deadline
{
public:
    using Clock = std::chrono::steady_clock;

    static Deadline Never() { return Deadline(); }
    static Deadline AfterMs(std::uint64_t ms)
    {
        Deadline d;
        d.infinite_ = false;
        d.at_ = Clock::now() + std::chrono::milliseconds(ms);
        return d;
    }
    // A timeout in VISA's terms: 0xFFFFFFFF (and above) means without limit.
    static Deadline FromTimeoutMs(std::uint64_t ms)
    {
        return ms >= 0xFFFFFFFFu ? Never() : AfterMs(ms);
    }

    bool Infinite() const { return infinite_; }
    bool Expired() const { return !infinite_ && Clock::now() >= at_; }
    // Milliseconds left, rounded up, for poll(): -1 without limit, 0 when past.
    int PollTimeoutMs() const
    {
        if (infinite_)
        {
            return -1;
        }
        auto left = at_ - Clock::now();
        if (left <= Clock::duration::zero())
        {
            return 0;
        }
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }

private:
    Deadline() = default;
    bool infinite_ = true;
    Clock::time_point at_{};
};

} // namespace Tollmark::Varnock::Runtime::Visa
