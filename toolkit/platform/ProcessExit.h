#pragma once

// How the host ends: at once, without destructors, once its runtime is gone
// or it is told to stop; the lines it owes are flushed first.

namespace Tollmark::Varnock::Toolkit::Platform
{

// Ends the process now with `status`: flushes standard output and error and
// runs no destructors, so instances that still exist (and their threads) are
// left alone.
[[noreturn]] void ExitAtOnce(int status);

// From now on SIGTERM writes `line` (kept, not copied: a literal) to
// standard error and ends the process at once with `status`.
void ExitAtOnceOnTermination(int status, const char* line);

} // namespace Tollmark::Varnock::Toolkit::Platform
