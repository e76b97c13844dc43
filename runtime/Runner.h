#pragma once

#include "runtime/procedure/Procedure.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Varnock::Runtime
{

struct RunOptions
{
    std::filesystem::path procedure;
    std::filesystem::path resultsRoot = "results";
    std::vector<std::string> overrides; // Instance.Function.Param=VALUE
    int repeat = 1;
    bool keepGoing = false;
    bool checkOnly = false;
    // Where the block libraries, the host and analyzer-sim are (the runtime's own folder).
    std::filesystem::path programFolder;
    // Further folders of block libraries, searched after programFolder.
    std::vector<std::filesystem::path> libraryFolders;
    PlanLimits limits;
};

// Exit statuses of a run.
inline constexpr int kRunPassed = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kRunSetupError = 2;
inline constexpr int kRunAborted = 130;

// Runs a procedure end to end: reads and checks it, starts the simulated
// analyzer when a step names it, creates the channels, starts the host with
// the blocks, runs the steps, checks each block after its Init, stops the
// host and leaves the results folder. Ctrl-C aborts (see docs/runtime.md).
int RunProcedure(const RunOptions& options);

// The folders block libraries are looked up in, in order.
std::vector<std::filesystem::path> LibraryFolders(const RunOptions& options);

} // namespace Varnock::Runtime
