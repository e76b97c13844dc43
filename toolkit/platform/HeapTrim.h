#pragma once

// How much freed memory the C library's heap may keep for later at its top.
// By default the threshold rises with the largest block freed so far, so a
// process that once freed a large block keeps up to twice its size in
// every thread's heap: a long run that frees a trace every step held on
// to about 2 MiB more after 10^5 steps than after 10^3.

#include <cstddef>

namespace Tollmark::Varnock::Toolkit::Platform
{

// Gives freed memory at the top of a heap back once more than `bytes` of it
// is free, whatever was freed before. Call it once, before threads start.
void KeepFreedHeapBelow(std::size_t bytes);

} // namespace Tollmark::Varnock::Toolkit::Platform
