// The runtime's timers (TimerService.h).

#include "runtime/services/TimerService.h"

namespace Tollmark::Varnock::Runtime
{

int TimerService::CreateTimer()
{
    return static_cast<int>(timers_.Create());
}
int TimerService::CreateTimerManual(int)
{
    return static_cast<int>(timers_.Create());
}
void TimerService::DeleteTimer(int t)
{
    timers_.Delete(static_cast<std::uint32_t>(t));
}
void TimerService::DeleteTimerManual(int t)
{
    timers_.Delete(static_cast<std::uint32_t>(t));
}
void TimerService::StartTimer(int t)
{
    timers_.Start(static_cast<std::uint32_t>(t));
}
void TimerService::StartTimerManual(int t)
{
    timers_.Start(static_cast<std::uint32_t>(t));
}
void TimerService::StopTimer(int t)
{
    timers_.Stop(static_cast<std::uint32_t>(t));
}
void TimerService::StopTimerManual(int t)
{
    timers_.Stop(static_cast<std::uint32_t>(t));
}
double TimerService::GetElapsedTime(int t)
{
    return timers_.ElapsedSeconds(static_cast<std::uint32_t>(t));
}
double TimerService::GetElapsedTimeManual(int t)
{
    return timers_.ElapsedSeconds(static_cast<std::uint32_t>(t));
}
double TimerService::GetElapsedTimeMs(int t)
{
    return timers_.ElapsedMs(static_cast<std::uint32_t>(t));
}
double TimerService::GetElapsedTimeMsManual(int t)
{
    return timers_.ElapsedMs(static_cast<std::uint32_t>(t));
}

} // namespace Tollmark::Varnock::Runtime
