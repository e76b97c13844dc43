#pragma once

// The host program run as a child of the test through the platform's child
// processes, every line it writes kept.

#include "tests/support/processes/ChildLines.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace HostTest
{

using Tollmark::Varnock::Testing::ChildLines;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

struct Host
{
    explicit Host(const std::vector<std::string>& argv)
        : process(ChildProcess::Start(argv, {}, lines.Collect()))
    {
    }

    // Waits for a line equal to `line` on standard output; false when the
    // host ends first. The bound is the suite's own test time limit.
    bool WaitForLine(const std::string& line)
    {
        return lines
            .WaitForLine(
                *process, ChildLines::Stream::Output,
                [&](const std::string& written) { return written == line; },
                std::chrono::seconds(60))
            .has_value();
    }
    std::string Output() const { return lines.Text(ChildLines::Stream::Output); }
    std::string Errors() const { return lines.Text(ChildLines::Stream::Error); }

    ChildLines lines; // before the process, which writes to it until it is reaped
    std::unique_ptr<ChildProcess> process;
};

// Host and fake block paths, from the build.
inline std::vector<std::string> HostCommand(std::vector<std::string> instanceArguments)
{
    std::vector<std::string> command = {HOST_PROGRAM_PATH, "--library", FAKE_BLOCK_PATH};
    command.insert(command.end(), instanceArguments.begin(), instanceArguments.end());
    return command;
}

} // namespace HostTest
