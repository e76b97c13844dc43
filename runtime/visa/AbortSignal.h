// The abort every VISA wait watches.
#pragma once

#include "toolkit/platform/WakePipe.h"

#include <atomic>
#include <mutex>

namespace Tollmark::Varnock::Runtime::Visa
{

// A latch that every socket wait watches beside its socket. Raising it makes
// every wait in progress, and every wait that starts before Clear(), end at
// once; the waits answer it with the timeout status.
class AbortSignal
{
public:
    AbortSignal() = default;
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    void Raise();
    void Clear();
    bool Raised() const { return raised_.load(); }
    // Readable while raised; for poll().
    int Fd() const { return pipe_.ReadFd(); }

private:
    std::mutex mutex_; // Raise and Clear keep the flag and the pipe in step
    std::atomic<bool> raised_{false};
    Tollmark::Varnock::Toolkit::Platform::WakePipe pipe_{"VISA abort signal"};
};

} // namespace Tollmark::Varnock::Runtime::Visa
