#pragma once
// The traces blocks build and log: each logged trace becomes a file of the
// run's results with the call context of the block that logged it.
#include "runtime/Console.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/services/BlockStates.h"
#include "runtime/services/TraceStore.h"

#include "runtime/services/ServiceMethods.h"
#include <cstddef>
#include <string>

namespace Tollmark::Varnock::Runtime
{

class TraceService
{
public:
    TraceService(Console& console, ResultsStore& results, BlockStates& blocks);

    // The block function of `block` has ended: the traces it logged go.
    void CallEnded(const std::string& block) { traces_.ReleaseLogged(block); }
    // Traces the run holds (created and not yet deleted or released).
    std::size_t TracesHeld() { return traces_.Count(); }

    VARNOCK_TRACE_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    Console& console_;
    ResultsStore& results_;
    BlockStates& blocks_;
    TraceStore traces_;
};

} // namespace Tollmark::Varnock::Runtime
