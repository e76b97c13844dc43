#pragma once

// The runtime's view of the terminal and of Ctrl-C.

#include <functional>

namespace Tollmark::Varnock::Toolkit::Platform
{

// True when standard output (or standard error) is a terminal.
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// Calls `onInterrupt(count)` on a thread of its own for every SIGINT or
// SIGTERM the process gets (count 1, 2, ...), instead of ending the process.
// Installed once per process; SIGPIPE is ignored from then on as well, so a
// peer that goes away fails a write instead of ending the runtime.
void WatchInterrupts(std::function<void(int count)> onInterrupt);

// A write past the file size limit (ulimit -f) then fails with EFBIG
// instead of ending the process with SIGXFSZ, so a run can end in order.
void IgnoreFileSizeSignal();

} // namespace Tollmark::Varnock::Toolkit::Platform
