#pragma once

namespace Tollmark::Varnock::Host
{

// Ends the process now with `status`: flushes standard output and error and
// runs no destructors, so instances that still exist (and their threads) are
// left alone.
[[noreturn]] void ExitAtOnce(int status);

// From now on SIGTERM ends the process at once with `status`.
void ExitAtOnceOnTermination(int status);

} // namespace Tollmark::Varnock::Host
