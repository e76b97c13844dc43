// The worker's life: construction with its Touchstone reader, a destructor that
// never throws, and the helpers the topics share.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"

#include <cstdio>

namespace TM_B_DeviceTMAnalyzer
{

B_DeviceTMAnalyzerWorker::B_DeviceTMAnalyzerWorker(B_DeviceTMAnalyzer* owner,
                                                   std::string visaResource)
    : B_AnalyzerBase(owner, owner->GetBlockName(), std::move(visaResource)), block(owner),
      spareText("empty")
{
    snpReaderId = static_cast<std::uint32_t>(block->SnpCreateReader());
}

B_DeviceTMAnalyzerWorker::~B_DeviceTMAnalyzerWorker()
{
    // The reader belongs to the runtime; a runtime that fails now (it may be
    // gone while the block is torn down) must not take the destructor along.
    try
    {
        block->SnpDeleteSnpReader(static_cast<int>(snpReaderId));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "B_DeviceTMAnalyzer: Touchstone reader %u not deleted: %s\n",
                     snpReaderId, error.what());
    }
}

double B_DeviceTMAnalyzerWorker::CheckFrequency(double frequency)
{
    (void)block->IsDirtyOrDiffOrForcedFrequency(frequency, block->VisaStdGetConnId());
    return 0.0;
}

std::string B_DeviceTMAnalyzerWorker::QueryFolded(const std::string& command)
{
    std::string reply;
    status |= block->VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
    return reply;
}

} // namespace TM_B_DeviceTMAnalyzer
