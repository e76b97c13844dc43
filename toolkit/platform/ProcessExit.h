#pragma once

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
