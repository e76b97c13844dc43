#include "common/platform/HeapTrim.h"

#include <malloc.h>

#include <climits>
#include <cstdio>

namespace Tollmark::Varnock::Common::Platform
{

void KeepFreedHeapBelow(std::size_t bytes)
{
    // A threshold set by hand stays as set: glibc no longer raises it.
    if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes > INT_MAX ? INT_MAX : bytes)) != 1)
        std::fprintf(stderr, "varnock: the heap's trim threshold could not be set\n");
}

} // namespace Tollmark::Varnock::Common::Platform
