#pragma once
// Everything the runtime does for the calls of its blocks, assembled from one
// service per group of the call table (runtime/services/): runtime state,
// logs and results, messages and the generator stand-in, traces, timers,
// Touchstone readers, device parameters and VISA sessions. Each call is
// forwarded to the service its row names; the forwarding is expanded from
// the table, not written out.

#include "common/RuntimeCallSignatures.h"
#include "runtime/link/RuntimeCallHandler.h"
#include "runtime/services/BlockStates.h"
#include "runtime/services/DeviceParamService.h"
#include "runtime/services/LogService.h"
#include "runtime/services/MessageService.h"
#include "runtime/services/SnpService.h"
#include "runtime/services/StateService.h"
#include "runtime/services/TimerService.h"
#include "runtime/services/TraceService.h"
#include "runtime/services/VisaService.h"

#include <filesystem>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// One object serves every instance of a run; each instance's calls arrive on
// that instance's serving thread, so every service is safe for concurrent calls.
class RunServices : public Link::RuntimeCallHandler
{
public:
    RunServices(Console& console, ResultsStore& results, const Procedure& procedure,
                const BlockCatalogue& catalogue, PathLossTable paths);

    // The simulated analyzer that `sim` resources stand for (may be null).
    void SetSimulator(const SimulatorProcess* simulator) { visa_.SetSimulator(simulator); }
    // The call context stamped on the results of a block's running call.
    void SetCurrentCall(const std::string& block, const CallContext& context);
    // The block function of `block` has ended: the traces it logged go.
    void CallEnded(const std::string& block) { traces_.CallEnded(block); }
    // Traces the run holds (created and not yet deleted or released).
    std::size_t TracesHeld() { return traces_.TracesHeld(); }
    void SetGenerator(const GeneratorSettings& settings) { messages_.SetGenerator(settings); }
    Visa::VisaSessionManager& Visa() { return visa_.Sessions(); }
    // Every VISA operation with its times into folder/<block>.log.
    void TraceIo(const std::filesystem::path& folder) { visa_.TraceIo(folder); }
    // What each VISA connection answered to *IDN? and *OPT?.
    std::vector<InstrumentIdentity> Instruments() { return visa_.Instruments(); }
    // The last failed VISA operation of a block's running step, or "".
    std::string LastVisaFailure(const std::string& block) { return visa_.LastVisaFailure(block); }
    // The first error (level 1) a block logged since its running call began,
    // or "" (errors expected in emulation aside); cleared as it is taken.
    std::string TakeStepError(const std::string& block) { return blocks_.TakeStepError(block); }
    // Set by a block's SequencerAbort: the run ends as failed.
    bool SequencerAbortRequested() const { return state_.SequencerAbortRequested(); }

    // Every call marked Serve, forwarded to the service of its row.
#define VARNOCK_FORWARD_Serve(name, service, fields, answer)                                       \
    VARNOCK_SERVED_RESULT(answer) name VARNOCK_SERVED_PARAMETERS(fields) override                  \
    {                                                                                              \
        return service##_.name VARNOCK_SERVED_ARGUMENTS(fields);                                   \
    }
#define VARNOCK_FORWARD_Throw(name, service, fields, answer)
#define VARNOCK_FORWARD_Own(name, service, fields, answer)
#define VARNOCK_FORWARD(id, name, service, fields, answer, serve)                                  \
    VARNOCK_FORWARD_##serve(name, service, fields, answer)
    VARNOCK_SERVED_CALLS(VARNOCK_FORWARD)
#undef VARNOCK_FORWARD
#undef VARNOCK_FORWARD_Own
#undef VARNOCK_FORWARD_Throw
#undef VARNOCK_FORWARD_Serve

private:
    BlockStates blocks_;
    StateService state_;
    LogService logs_;
    MessageService messages_;
    TraceService traces_;
    TimerService timers_;
    SnpService snp_;
    DeviceParamService params_;
    VisaService visa_;
};

} // namespace Tollmark::Varnock::Runtime
