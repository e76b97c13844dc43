#pragma once
// The console and execution log of the blocks and their results: errors
// expected in emulation are told as such, the first error of a running call
// is kept for its step, every result goes to the run's store; and the path
// losses a block asks for.
#include "runtime/Console.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/services/BlockStates.h"
#include "runtime/services/PathLossTable.h"

#include "runtime/services/ServiceMethods.h"
#include <string>

namespace Tollmark::Varnock::Runtime
{

class LogService
{
public:
    LogService(Console& console, ResultsStore& results, BlockStates& blocks, PathLossTable paths);

    VARNOCK_LOG_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    void LogResult(const std::string& block, unsigned int kind, const std::string& tag,
                   const std::string& header, const std::string& unit, const std::string& value);

    Console& console_;
    ResultsStore& results_;
    BlockStates& blocks_;
    PathLossTable paths_;
};

} // namespace Tollmark::Varnock::Runtime
