#pragma once

// Timers: the block's own and those the runtime keeps.

#include "common/Export.h"
#include "common/RuntimeCallSignatures.h"

namespace Tollmark::Varnock::Common
{

// Odd slots: block-local timers (kept by BlockBase, never reach a wrapper);
// the ...Manual slots: timers kept by the runtime.
class VARNOCK_EXPORT ITimer
{
public:
    virtual ~ITimer() = default;

    VARNOCK_TIMER_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
