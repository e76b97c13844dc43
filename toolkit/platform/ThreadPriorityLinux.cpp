// Linux form of ThreadPriority.h: a lower scheduling priority for background threads
// (setpriority on the thread).
#include "toolkit/platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Tollmark::Varnock::Toolkit::Platform
{

bool LowerCurrentThreadPriority() noexcept
{
    // On Linux a nice value belongs to the thread (its task id).
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, 10) == 0;
}

} // namespace Tollmark::Varnock::Toolkit::Platform
