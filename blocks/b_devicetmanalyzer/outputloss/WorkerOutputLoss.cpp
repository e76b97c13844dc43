// The worker's output loss: the path-loss look-up and the reference-level offset
// it becomes, each sent only when it changed.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"

#include "common/TextFormat.h"

namespace TM_B_DeviceTMAnalyzer
{

namespace
{
constexpr double kHzPerMHz = 1000000.0;
} // namespace

void B_DeviceTMAnalyzerWorker::SetOutputLoss(std::string path, double frequencyMHz)
{
    const ScopedTimer scopedTimer(*block);
    const int timer = scopedTimer.Id();
    block->StartTimer(timer);
    const int conn = block->VisaStdGetConnId();
    // Plain change tests, never the forced ones: a forced run must not repeat
    // the runtime's look-up for the same path and frequency.
    if (block->IsDirtyOrDiffCurrentOutputPath(path.c_str(), conn) ||
        block->IsDirtyOrDiffCurrentOutputLossFreq(frequencyMHz, conn))
    {
        const double loss = block->SendSyncGetPathLoss(path, frequencyMHz * kHzPerMHz, 0.0);
        SetOutputCorrection(-loss);
        block->SetValueCurrentOutputLossFreq(frequencyMHz, conn);
        block->SetValueCurrentOutputPath(path.c_str(), conn);
        block->SendAsyncLogResultDouble(Commands::kMeasuredResult, "Output Loss", "dB",
                                        Commands::kResultDecimals, loss);
    }
    block->StopTimer(timer);
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "GetPathLoss Time", "ms",
                                    Commands::kResultDecimals, block->GetElapsedTimeMs(timer));
}

void B_DeviceTMAnalyzerWorker::SetOutputCorrection(double offset)
{
    const int conn = block->VisaStdGetConnId();
    if (!block->IsDirtyOrDiffCurrentOutputLoss(offset, conn))
        return;
    const std::string command =
        Tollmark::Varnock::Common::FormatBoundedTextF(Commands::kReferenceLevelOffset, offset);
    std::string reply;
    status |= block->VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
    block->SetValueCurrentOutputLoss(offset, conn);
    block->SendLogConsole(3, "Output Correction: %f dB", offset);
}

} // namespace TM_B_DeviceTMAnalyzer
