#pragma once

// The stopwatch a block keeps for itself, without the runtime.

#include "common/Export.h"

#include <boost/timer/timer.hpp>

namespace Tollmark::Varnock::Common
{

// Block-local stopwatch: wall time of a Boost.Timer cpu_timer plus an offset
// in milliseconds that is reset with every start. A new timer is running.
class VARNOCK_EXPORT BlockTimer
{
public:
    BlockTimer() = default;

    void Start();  // restart from zero, running; offset back to 0
    void Stop();   // keep the time so far; nothing on a stopped timer
    void Resume(); // go on counting from the time kept by Stop
    bool IsStopped() const { return stopwatch_.is_stopped(); }

    double ElapsedSeconds() const;
    double ElapsedMs() const;

private:
    double WallNanoseconds() const;

    boost::timer::cpu_timer stopwatch_;
    double offsetMs = 0.0;
};

} // namespace Tollmark::Varnock::Common
