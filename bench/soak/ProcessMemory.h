#pragma once

// The resident memory of a process and its children, as the kernel tells it
// in /proc.

#include <optional>
#include <string>
#include <vector>

namespace Varnock::Bench
{

struct ResidentMemory
{
    double residentMiB = 0; // VmRSS: what the process holds now
    double peakMiB = 0;     // VmHWM: the most it ever held
};

// nullopt when the process is gone (or not readable).
std::optional<ResidentMemory> ReadResidentMemory(int pid);

// The processes whose parent is `pid`.
std::vector<int> ChildrenOf(int pid);

// The file name of the program a process runs (its argv[0] without folders).
std::string ProgramName(int pid);

} // namespace Varnock::Bench
