// Linux form of HeapTrim.h: the C library's trim threshold (mallopt).
#include "toolkit/platform/HeapTrim.h"

#include <malloc.h>

#include <climits>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNOCK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VARNOCK_OWN_ALLOCATOR 1
#endif
#endif

namespace Tollmark::Varnock::Toolkit::Platform
{

void KeepFreedHeapBelow(std::size_t bytes)
{
#ifdef VARNOCK_OWN_ALLOCATOR
    // A sanitizer's allocator takes no glibc settings; it returns memory by its own rules.
    (void)bytes;
#else
    // A threshold set by hand stays as set: glibc no longer raises it.
    if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes > INT_MAX ? INT_MAX : bytes)) != 1)
        std::fprintf(stderr, "varnock: the heap's trim threshold could not be set\n");
#endif
}

} // namespace Tollmark::Varnock::Toolkit::Platform
