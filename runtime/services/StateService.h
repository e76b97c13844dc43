#pragma once
// The runtime state a block asks for and sets: the procedure's name and
// folder, the SCPI debug and log levels, the firmware it noted, the DUT
// result folder, copies to a remote host, and its request to abort the run.
#include "runtime/Console.h"
#include "runtime/procedure/Procedure.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/services/BlockStates.h"

#include "runtime/services/ServiceMethods.h"
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace Tollmark::Varnock::Runtime
{

class StateService
{
public:
    StateService(Console& console, ResultsStore& results, const Procedure& procedure,
                 BlockStates& blocks);

    // Set by a block's SequencerAbort: the run ends as failed.
    bool SequencerAbortRequested() const { return sequencerAbort_; }

    VARNOCK_STATE_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    Console& console_;
    ResultsStore& results_;
    const Procedure& procedure_;
    BlockStates& blocks_;

    std::mutex mutex_;
    int scpiDebugLevel_ = 0;
    std::filesystem::path dutFolder_;
    std::atomic<bool> sequencerAbort_{false};
};

} // namespace Tollmark::Varnock::Runtime
