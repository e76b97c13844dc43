#include "common/platform/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace Tollmark::Varnock::Common::Platform
{
namespace
{

// Small steps, so that a stop request is seen soon.
constexpr std::size_t kStepBytes = 2u << 20;

} // namespace

PagePrefault::PagePrefault(void* data, std::size_t size)
{
    if (data == nullptr || size < kFromBytes)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Only whole pages inside the buffer: the pages at its edges may be shared
    // with other allocations, and the thread that writes them has them anyway.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    if (end <= first)
        return;
    helper_ = std::thread(
        [this, first, end]
        {
            for (std::uintptr_t at = first; at < end && !stop_.load(std::memory_order_relaxed);
                 at += kStepBytes)
            {
                const std::size_t length = std::min<std::uintptr_t>(kStepBytes, end - at);
                if (::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0)
                    return; // not supported, or no memory: the writer faults the pages itself
            }
        });
}

PagePrefault::~PagePrefault()
{
    stop_.store(true, std::memory_order_relaxed);
    if (helper_.joinable())
        helper_.join();
}

} // namespace Tollmark::Varnock::Common::Platform
