#pragma once

// Other processes as the system lists them: the children of a process, the
// program each runs and its resident memory (for harnesses and benchmarks
// that watch the runtime's children).

#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Toolkit::Platform
{

struct ResidentMemory
{
    double residentMiB = 0; // what the process holds now
    double peakMiB = 0;     // the most it ever held
};

// nullopt when the process is gone (or not readable).
std::optional<ResidentMemory> ResidentMemoryOf(int pid);

// The processes whose parent is `parent`.
std::vector<int> ChildProcessIds(int parent);

// The file name of the program a process runs (its argv[0] without folders).
std::string ProgramNameOf(int pid);

} // namespace Tollmark::Varnock::Toolkit::Platform
