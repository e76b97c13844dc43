// Windows form of Prefault.h, which prefaults nothing.
#include "common/platform/Prefault.h"

namespace Tollmark::Varnock::Common::Platform
{

// Windows has no call that makes a range of fresh pages present without
// writing them, and a helper thread that touched them would race the caller's
// writes: the writer faults the pages itself, as everywhere without the call.
PagePrefault::PagePrefault(void*, std::size_t) {}

void PagePrefault::Help() {}

PagePrefault::~PagePrefault() = default;

} // namespace Tollmark::Varnock::Common::Platform
