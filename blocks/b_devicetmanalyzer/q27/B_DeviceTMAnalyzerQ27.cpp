// Amplifier settings and the DPD measurement cycle with the generator.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"

#include "common/Exceptions.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::StdException;

namespace
{

// One cycle with the generator's current level, PEP, waveform and ARB
// state, as the typed block call of ExecuteQ27 (worker check and failure
// included); its reply is not needed.
template <class Record>
void ExecuteQ27WithGenerator(B_DeviceTMAnalyzer& block, const Record& own, bool updateSigGen)
{
    const auto generator = block.SendSyncGetSigGenSettings(Commands::kGeneratorPort);
    block.ExecuteQ27(updateSigGen, own.GetFrequency(), own.GetQ27TrigDelay(),
                     generator->GetSigGenArbEnabled(), own.GetDpdLinTradeoff(),
                     own.GetQ27SyncStart(), own.GetQ27SyncStop(), own.GetQ27MeasStart(),
                     own.GetQ27MeasStop(), own.GetDpdModelRange(), own.GetOutputPath().c_str(),
                     own.GetTxStandard().c_str(), generator->GetWvName().c_str(),
                     generator->GetWvSegName().c_str(), generator->GetTMGeneratorPow(),
                     generator->GetTMGeneratorPep());
}

} // namespace

ReplyQ27SettingsTypePtr B_DeviceTMAnalyzer::Q27Settings(Q27SettingsTypePtr& parameter)
{
    EnsureWorker();
    ScopedTimer timer(*this);
    timer.Start();
    // The answer is not used; asking makes the settings wait for the generator.
    (void)SendSyncGetSigGenSettings(Commands::kGeneratorPort);
    worker->Q27Settings(*parameter);
    timer.Stop();
    SendAsyncLogResultDouble(Commands::kTimingResult, "Analyzer Q27 Settings",
                             Commands::kTimingUnit, Commands::kResultDecimals, timer.ElapsedMs());
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Q27 Settings failed.");
    return CreateReplyQ27SettingsTypePtr(0);
}

ReplyExecuteQ27TypePtr B_DeviceTMAnalyzer::ExecuteQ27(ExecuteQ27TypePtr& parameter)
{
    EnsureWorker();
    ScopedTimer timer(*this);
    timer.Start();
    worker->ExecuteQ27(*parameter);
    timer.Stop();
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer execute Q27 failed.");
    return CreateReplyExecuteQ27TypePtr(timer.ElapsedSeconds());
}

ReplyExecuteQ27WithUpdateTypePtr
B_DeviceTMAnalyzer::ExecuteQ27WithUpdate(ExecuteQ27WithUpdateTypePtr& parameter)
{
    ExecuteQ27WithGenerator(*this, *parameter, true);
    return CreateReplyExecuteQ27WithUpdateTypePtr(0.0);
}

ReplyExecuteQ27NoUpdateTypePtr
B_DeviceTMAnalyzer::ExecuteQ27NoUpdate(ExecuteQ27NoUpdateTypePtr& parameter)
{
    ExecuteQ27WithGenerator(*this, *parameter, false);
    return CreateReplyExecuteQ27NoUpdateTypePtr(0.0);
}

} // namespace TM_B_DeviceTMAnalyzer
