#pragma once
// The instrument's HiSLIP locks, shared by every session: one exclusive lock,
// or one shared lock held by any number of sessions under the same name. A
// request waits up to its timeout for the lock to become free. The locks are
// granted and reported only; the server does not hold back the messages of
// sessions without a lock (clients that share an instrument ask for a lock
// before they talk to it).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Sim
{

// The control codes of AsyncLockResponse.
enum class LockOutcome : std::uint8_t
{
    Failure = 0,       // not granted within the timeout
    Success = 1,       // exclusive lock granted or released
    SharedSuccess = 2, // shared lock granted or released
    Error = 3,         // released without holding a lock
};

class HislipLocks
{
public:
    // An empty name asks for the exclusive lock. Waits until granted, the
    // timeout passes or `cancel` becomes true (with a Wake() after it).
    LockOutcome Request(std::uint16_t session, std::string_view sharedName,
                        std::chrono::milliseconds timeout, const std::atomic<bool>& cancel);
    // Releases the session's exclusive lock, else its shared one.
    LockOutcome Release(std::uint16_t session);
    // Everything the session holds (it ended).
    void ReleaseAll(std::uint16_t session);

    struct Info
    {
        bool exclusive = false;    // an exclusive lock is granted
        std::uint32_t holders = 0; // sessions holding a lock of either kind
    };
    Info Snapshot() const;

    // Makes waiting requests look at their cancel flags again.
    void Wake();

private:
    bool Grantable(std::uint16_t session, std::string_view sharedName) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint16_t exclusive_ = 0; // session ids start at 1
    std::set<std::uint16_t> shared_;
    std::string sharedName_;
};

} // namespace Tollmark::Varnock::Sim
