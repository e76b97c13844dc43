#pragma once

// The pages of a new, large buffer made present by helper threads while the
// caller fills the buffer from its start (a message received, a file read).
// A fresh buffer's pages otherwise come one fault at a time to the thread that
// writes them, which for a 100 MiB message costs more than moving its bytes.
// Nothing in the buffer is read or changed: the pages the caller has written
// already are left alone. Small buffers get no helper; a process that may
// run on one CPU only has the pages made present by the constructor itself
// (still cheaper than a fault per page). Where the system cannot do it,
// nothing is done.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace Tollmark::Varnock::Common::Platform
{

class PagePrefault
{
public:
    // Buffers from this size on get helpers.
    static constexpr std::size_t kFromBytes = 8u << 20;
    static constexpr unsigned kMostHelpers = 4;

    PagePrefault(void* data, std::size_t size);
    // Stops the helpers and waits for them: the buffer must outlive the object.
    ~PagePrefault();
    PagePrefault(const PagePrefault&) = delete;
    PagePrefault& operator=(const PagePrefault&) = delete;

private:
    void Help();

    std::uintptr_t first_ = 0;
    std::uintptr_t end_ = 0;
    std::atomic<std::size_t> nextStep_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> helpers_;
};

} // namespace Tollmark::Varnock::Common::Platform
