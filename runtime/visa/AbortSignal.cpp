// Raising and clearing the abort latch of the VISA waits.
#include "runtime/visa/AbortSignal.h"

namespace Tollmark::Varnock::Runtime::Visa
{

void AbortSignal::Raise()
{
    std::lock_guard lock(mutex_);
    // The pipe is empty while not raised, so this byte always fits.
    if (!raised_.exchange(true))
        pipe_.Poke();
}

void AbortSignal::Clear()
{
    std::lock_guard lock(mutex_);
    if (raised_.exchange(false))
        pipe_.Drain();
}

} // namespace Tollmark::Varnock::Runtime::Visa
