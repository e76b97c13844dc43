#pragma once

#include "common/Export.h"

namespace Tollmark::Varnock::Common
{

// Odd slots: block-local timers (kept by BlockBase, never reach a wrapper);
// the ...Manual slots: timers kept by the runtime.
class VARNOCK_EXPORT ITimer
{
public:
    virtual ~ITimer() = default;

    virtual int CreateTimer() = 0;
    virtual int CreateTimerManual(int timer) = 0;
    virtual void DeleteTimer(int id) = 0;
    virtual void DeleteTimerManual(int id) = 0;
    virtual void StartTimer(int id) = 0;
    virtual void StartTimerManual(int id) = 0;
    virtual void StopTimer(int id) = 0;
    virtual void StopTimerManual(int id) = 0;
    virtual double GetElapsedTime(int id) = 0;
    virtual double GetElapsedTimeManual(int id) = 0;
    virtual double GetElapsedTimeMs(int id) = 0;
    virtual double GetElapsedTimeMsManual(int id) = 0;
};

} // namespace Tollmark::Varnock::Common
