#pragma once
// The VISA sessions of the blocks: `sim` resources go to the simulated
// analyzer, an instance in emulation mode gets a connection without an
// instrument, and every operation can be traced per block.
#include "runtime/Console.h"
#include "runtime/SimulatorProcess.h"
#include "runtime/VisaDiagnostics.h"
#include "runtime/services/BlockStates.h"
#include "runtime/visa/VisaSessionManager.h"

#include "runtime/services/ServiceMethods.h"
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace Tollmark::Varnock::Runtime
{

class VisaService
{
public:
    VisaService(Console& console, BlockStates& blocks);

    // The simulated analyzer that `sim` resources stand for (may be null).
    void SetSimulator(const SimulatorProcess* simulator) { simulator_ = simulator; }
    Visa::VisaSessionManager& Sessions() { return visa_; }
    // Every VISA operation with its times into folder/<block>.log.
    void TraceIo(const std::filesystem::path& folder) { diagnostics_.TraceInto(folder); }
    std::vector<InstrumentIdentity> Instruments() { return diagnostics_.Instruments(); }
    // A block's running step begins; its last failure is forgotten.
    void StepStarted(const std::string& block) { diagnostics_.StepStarted(block); }
    // The last failed VISA operation of a block's running step, or "".
    std::string LastVisaFailure(const std::string& block)
    {
        return diagnostics_.LastFailure(block);
    }

    VARNOCK_VISA_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    bool Emulated(int conn);

    Console& console_;
    BlockStates& blocks_;
    Visa::VisaSessionManager visa_;
    VisaDiagnostics diagnostics_{console_, visa_};
    const SimulatorProcess* simulator_ = nullptr;

    std::mutex mutex_;
    std::set<int> emulatedConnections_;
    int nextEmulatedConnection_ = 1'000'000; // apart from the VISA layer's ids
};

} // namespace Tollmark::Varnock::Runtime
