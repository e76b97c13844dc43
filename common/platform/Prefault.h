#pragma once

// The pages of a new, large buffer made present by a helper thread while the
// caller fills the buffer from its start (a message received, a file read).
// A fresh buffer's pages otherwise come one fault at a time to the thread that
// writes them, which for a 100 MiB message costs more than moving its bytes.
// Nothing in the buffer is read or changed: the pages the caller has written
// already are left alone. Small buffers get no helper, and where the system
// cannot do it the helper does nothing.

#include <atomic>
#include <cstddef>
#include <thread>

namespace Tollmark::Varnock::Common::Platform
{

class PagePrefault
{
public:
    // Buffers from this size on get a helper.
    static constexpr std::size_t kFromBytes = 8u << 20;

    PagePrefault(void* data, std::size_t size);
    // Stops the helper and waits for it: the buffer must outlive the object.
    ~PagePrefault();
    PagePrefault(const PagePrefault&) = delete;
    PagePrefault& operator=(const PagePrefault&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread helper_;
};

} // namespace Tollmark::Varnock::Common::Platform
