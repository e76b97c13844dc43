// One run of a procedure, as the run command and the tests start it.
#pragma once

#include "runtime/procedure/Procedure.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

struct RunOptions
{
    std::filesystem::path procedure;
    std::filesystem::path resultsRoot = "results";
    std::vector<std::string> overrides; // Instance.Function.Param=VALUE
    int repeat = 1;
    bool keepGoing = false;
    bool checkOnly = false;
    std::string dut;          // over the procedure's dut:
    std::string station;      // default: the host name
    std::string operatorName; // default: the login name
    std::string lot;          // over the procedure's lot:
    std::string versions;     // "varnock-run 1.4.0", recorded with the run
    // postgresql://... : every committed batch is forwarded there; empty: none.
    std::string resultsServer;
    bool traceIo = false; // every VISA operation into io/<block>.log of the run folder
    // --block-errors fail|log, over the procedure's block-errors:
    std::optional<bool> blockErrorsFail;
    // Where the block libraries, the host and analyzer-sim are (the runtime's own folder).
    std::filesystem::path programFolder;
    // Further folders of block libraries, searched after programFolder.
    std::vector<std::filesystem::path> libraryFolders;
    PlanLimits limits;
};

// Exit statuses of a run, from its verdict.
inline constexpr int kRunPassed = 0;
inline constexpr int kRunFailed = 1; // a limit failed or a step had an error
inline constexpr int kRunSetupError = 2;
inline constexpr int kRunInconclusive = 3;
inline constexpr int kRunAborted = 130;

inline int StatusOf(Verdict verdict)
{
    switch (verdict)
    {
    case Verdict::None:
    case Verdict::Pass:
        return kRunPassed;
    case Verdict::Inconclusive:
        return kRunInconclusive;
    case Verdict::Fail:
    case Verdict::Error:
        return kRunFailed;
    case Verdict::Aborted:
        return kRunAborted;
    }
    return kRunFailed;
}

// Runs a procedure end to end: reads and checks it, starts the simulated
// analyzer when a step names it, creates the channels, starts the host with
// the blocks, runs the steps, checks each block after its Init, stops the
// host and leaves the results folder. Ctrl-C aborts (see docs/runtime.md).
int RunProcedure(const RunOptions& options);

// The folders block libraries are looked up in, in order.
std::vector<std::filesystem::path> LibraryFolders(const RunOptions& options);

class BlockLibraries;
// Reads and checks the procedure of `options` (its --set overrides, --repeat
// and limits) against the block types of `libraries`; throws ProcedureError.
Procedure LoadProcedureOf(const RunOptions& options, BlockLibraries& libraries);

} // namespace Tollmark::Varnock::Runtime
