#pragma once

// Background work of a process (forwarding results to a server) that must
// not take the CPU from the work it follows.

namespace Tollmark::Varnock::Toolkit::Platform
{

// The calling thread yields to the process's other threads where the CPU is
// short (a nice value of 10 for this thread alone); false where it cannot.
bool LowerCurrentThreadPriority() noexcept;

} // namespace Tollmark::Varnock::Toolkit::Platform
