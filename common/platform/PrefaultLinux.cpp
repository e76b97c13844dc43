// Linux form of Prefault.h: a helper thread that touches the pages of a
// large fresh buffer ahead of the thread that fills it.
#include "common/platform/Prefault.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace Tollmark::Varnock::Common::Platform
{
namespace
{

// The helpers take the buffer in steps from its start, as the caller fills it,
// and see a stop request between steps.
constexpr std::size_t kStepBytes = 2u << 20;

unsigned UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

} // namespace

PagePrefault::PagePrefault(void* data, std::size_t size)
{
    if (data == nullptr || size < kFromBytes)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Only whole pages inside the buffer: the pages at its edges may be shared
    // with other allocations, and the thread that writes them has them anyway.
    first_ = (start + page - 1) / page * page;
    end_ = (start + size) / page * page;
    if (end_ <= first_)
        return;
    // On one CPU a helper would only take turns with the caller: the pages
    // are made present here and now, which still costs less than one fault
    // per page.
    const unsigned cpus = UsableCpus();
    if (cpus < 2)
    {
        Help();
        return;
    }
    const unsigned count = std::min(kMostHelpers, cpus - 1);
    try
    {
        for (unsigned i = 0; i < count; ++i)
            helpers_.emplace_back([this] { Help(); });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the caller's writes fault the pages as usual.
    }
}

void PagePrefault::Help()
{
    while (!stop_.load(std::memory_order_relaxed))
    {
        const std::uintptr_t at =
            first_ + nextStep_.fetch_add(1, std::memory_order_relaxed) * kStepBytes;
        if (at >= end_)
            return;
        const std::size_t length = std::min<std::uintptr_t>(kStepBytes, end_ - at);
        if (::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0)
            return; // not supported, or no memory: the writer faults the pages itself
    }
}

PagePrefault::~PagePrefault()
{
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& helper : helpers_)
        helper.join();
}

} // namespace Tollmark::Varnock::Common::Platform
