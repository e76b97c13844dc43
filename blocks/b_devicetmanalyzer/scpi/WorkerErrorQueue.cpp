// The worker's error queue: the saved errors logged, then at most ten SYST:ERR?
// answers.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/scpi/ErrorQueueCommands.h"
#include "blocks/b_devicetmanalyzer/scpi/SavedErrors.h"

#include "common/TextFormat.h"

namespace TM_B_DeviceTMAnalyzer
{

namespace
{
// The SCPI no-error entry is the only one whose code starts with '0'.
bool IsNoError(const std::string& entry)
{
    return !entry.empty() && entry.front() == '0';
}
} // namespace

void B_DeviceTMAnalyzerWorker::CheckErrors(std::string& text)
{
    block->SendLogConsole(3, "Analyzer Checking Errors");
    LogSavedErrors();
    std::string last;
    int queries = 0;
    while (!IsNoError(last) && queries < Commands::kMaxErrorQueries)
    {
        SCPIQuery(last, Commands::kErrorQueueShort);
        if (!IsNoError(last) || queries == 0)
            block->SendLogConsole(3, "Analyzer SYST:ERR? returned: %s", last.c_str());
        ++queries;
    }
    if (GetStatus() < 0)
        block->SendLogConsole(3, "SigGen VISA status error: 0x%lx",
                              static_cast<unsigned long>(static_cast<std::uint32_t>(GetStatus())));
    text = queries > 1
               ? Tollmark::Varnock::Common::FormatBoundedTextF("ErrorsCount: %i", queries - 1)
               : last;
}

int B_DeviceTMAnalyzerWorker::LogSavedErrors()
{
    return LogSavedErrorLines(*block, "VGR saved errors: %s");
}

} // namespace TM_B_DeviceTMAnalyzer
