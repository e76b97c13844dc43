// The block-local stopwatch: start, stop, reset and the elapsed time.
#include "common/BlockTimer.h"

namespace Tollmark::Varnock::Common
{

void BlockTimer::Start()
{
    offsetMs = 0.0;
    stopwatch_.start();
}

void BlockTimer::Stop()
{
    stopwatch_.stop(); // no effect on a stopped timer
}

void BlockTimer::Resume()
{
    stopwatch_.resume();
}

double BlockTimer::WallNanoseconds() const
{
    return static_cast<double>(stopwatch_.elapsed().wall);
}

double BlockTimer::ElapsedSeconds() const
{
    return WallNanoseconds() / 1e9 + offsetMs / 1000.0;
}

double BlockTimer::ElapsedMs() const
{
    return WallNanoseconds() / 1e9 * 1000.0 + offsetMs;
}

} // namespace Tollmark::Varnock::Common
