// Lock requests granted, waited for and released under one mutex.

#include "sim/server/HislipLocks.h"

namespace Tollmark::Varnock::Sim
{

bool HislipLocks::Grantable(std::uint16_t session, std::string_view sharedName) const
{
    if (exclusive_ != 0 && exclusive_ != session)
        return false;
    if (sharedName.empty())
        return shared_.empty() || (shared_.size() == 1 && shared_.count(session) == 1);
    return shared_.empty() || sharedName_ == sharedName;
}

LockOutcome HislipLocks::Request(std::uint16_t session, std::string_view sharedName,
                                 std::chrono::milliseconds timeout, const std::atomic<bool>& cancel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const bool granted = changed_.wait_for(
        lock, timeout, [&] { return cancel.load() || Grantable(session, sharedName); });
    if (!granted || !Grantable(session, sharedName))
        return LockOutcome::Failure;
    if (sharedName.empty())
    {
        exclusive_ = session;
        return LockOutcome::Success;
    }
    if (shared_.empty())
        sharedName_ = std::string(sharedName);
    shared_.insert(session);
    return LockOutcome::SharedSuccess;
}

LockOutcome HislipLocks::Release(std::uint16_t session)
{
    LockOutcome outcome = LockOutcome::Error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (exclusive_ == session)
        {
            exclusive_ = 0;
            outcome = LockOutcome::Success;
        }
        else if (shared_.erase(session) == 1)
            outcome = LockOutcome::SharedSuccess;
    }
    changed_.notify_all();
    return outcome;
}

void HislipLocks::ReleaseAll(std::uint16_t session)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (exclusive_ == session)
            exclusive_ = 0;
        shared_.erase(session);
    }
    changed_.notify_all();
}

HislipLocks::Info HislipLocks::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Info out;
    out.exclusive = exclusive_ != 0;
    std::set<std::uint16_t> holders = shared_;
    if (exclusive_ != 0)
        holders.insert(exclusive_);
    out.holders = static_cast<std::uint32_t>(holders.size());
    return out;
}

void HislipLocks::Wake()
{
    {
        // Taking the lock orders the caller's flag change before the waiters' check.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
}

} // namespace Tollmark::Varnock::Sim
