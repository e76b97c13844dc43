#pragma once
// The runtime's timers: the block-local forms and the ...Manual forms are
// the same timers here.
#include "runtime/services/ServiceMethods.h"
#include "runtime/services/TimerStore.h"

namespace Tollmark::Varnock::Runtime
{

class TimerService
{
public:
    VARNOCK_TIMER_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    TimerStore timers_;
};

} // namespace Tollmark::Varnock::Runtime
