// Linux form of ProcessTable.h: the children, programs and resident memory of processes
// (/proc).
#include "toolkit/platform/ProcessTable.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

// Reads what the kernel shows of other processes as text under /proc. Each query opens the files
// afresh and keeps nothing between calls. A process may end at any moment, so a file that cannot
// be read gives an empty or missing result, not an error.
std::string ProcFile(int pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// "VmRSS:\t  12345 kB" -> 12345 / 1024
std::optional<double> KibibyteField(const std::string& line, const std::string& field)
{
    // Position 0 is the only place tried, so the field must start the line.
    if (line.rfind(field, 0) != 0)
        return std::nullopt;
    std::istringstream value(line.substr(field.size()));
    double kib = 0;
    if (!(value >> kib))
        return std::nullopt;
    return kib / 1024.0;
}

} // namespace

std::optional<ResidentMemory> ResidentMemoryOf(int pid)
{
    std::ifstream status(ProcFile(pid, "status"));
    std::optional<double> resident;
    std::optional<double> peak;
    std::string line;
    while (std::getline(status, line))
    {
        if (const auto value = KibibyteField(line, "VmRSS:"))
            resident = value;
        else if (const auto value = KibibyteField(line, "VmHWM:"))
            peak = value;
    }
    if (!resident || !peak)
        return std::nullopt; // gone, or a zombie that holds no memory any more
    return ResidentMemory{*resident, *peak};
}

std::vector<int> ChildProcessIds(int parent)
{
    std::vector<int> children;
    std::error_code error;
    // With `error` passed, a /proc that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.front())))
            continue;
        // "PID (COMM) STATE PPID ...": COMM may hold blanks and parentheses.
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        // The last parenthesis ends COMM even if it holds some itself: "42 (a) b) S 7" leaves " S
        // 7", so the state is S and the parent 7.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parentOfEntry = 0;
        if (rest >> state >> parentOfEntry && parentOfEntry == parent)
            children.push_back(std::stoi(name));
    }
    return children;
}

std::string ProgramNameOf(int pid)
{
    std::string argv0;
    // The arguments are separated by NUL bytes, so reading up to the first gives argv[0]:
    // "/usr/bin/tool" becomes "tool". The result is empty when nothing can be read.
    std::getline(std::ifstream(ProcFile(pid, "cmdline")), argv0, '\0');
    return std::filesystem::path(argv0).filename().string();
}

} // namespace Tollmark::Varnock::Toolkit::Platform
