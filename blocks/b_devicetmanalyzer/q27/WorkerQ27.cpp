// The amplifier application's settings and measurement cycle.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/q27/Q27Commands.h"

#include "common/TextFormat.h"
#include "common/platform/Platform.h"

#include <cmath>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;

namespace
{

struct WaveformNames
{
    std::string waveform;
    std::string segment;
};

// "waveform/segment": the text before the first "/" and the text after it
// up to the next "/"; without "/" the whole text names the waveform.
WaveformNames SplitWaveform(const std::string& text)
{
    const auto first = text.find(Q27::kWaveformSeparator);
    if (first == std::string::npos)
        return {text, {}};
    const auto second = text.find(Q27::kWaveformSeparator, first + 1);
    return {text.substr(0, first),
            text.substr(first + 1,
                        second == std::string::npos ? std::string::npos : second - first - 1)};
}

// Generator levels go out in whole hundredths of a dB, truncated toward
// zero. Truncating in floating point gives what a 32-bit integer step gives
// for every level a generator can have, without overflow for a huge one.
double HundredthsTowardZero(double level)
{
    return std::trunc(level * 100.0) / 100.0;
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void B_DeviceTMAnalyzerWorker::LoadReferenceWaveform(const std::string& file, int timeoutMs)
{
    const int result = block->VisaStdWriteAndWaitTillDone(
        FormatBoundedTextF(Q27::kReferenceWaveformFile, file.c_str()), timeoutMs, false);
    if (result < 0)
        block->SendLogConsole(1, "Analyzer Error - Loading Q27 reference waveform failed!");
}

void B_DeviceTMAnalyzerWorker::RetryReferenceTransfer(std::string lastReply)
{
    for (int attempt = 1; attempt <= Q27::kReferenceRetries; ++attempt)
    {
        if (!StartsWith(lastReply, Q27::kReferenceRed))
            return;
        QueryFolded(Q27::kWriteReference);
        lastReply = QueryFolded(Q27::kReferenceState);
    }
    block->SendLogConsole(1, "Q27 is not able to receive the waveform from the generator.");
}

void B_DeviceTMAnalyzerWorker::ApplySampleRateFor(const std::string& waveform)
{
    if (waveform == Q27::kHighRateWaveform)
        QueryFolded(Q27::kHighSampleRate);
}

void B_DeviceTMAnalyzerWorker::RestartSweepTime()
{
    QueryFolded(Q27::kSweepTimeAutoOff);
    QueryFolded(Q27::kSweepTimeAutoOn);
}

void B_DeviceTMAnalyzerWorker::ConfigureRange(const Q27::RangeCommands& commands, double startMs,
                                              double stopMs)
{
    if (startMs == stopMs)
    {
        QueryFolded(commands.full);
        return;
    }
    QueryFolded(commands.partial);
    QueryFolded(FormatBoundedTextF(commands.start, startMs));
    QueryFolded(FormatBoundedTextF(commands.stop, stopMs));
}

bool B_DeviceTMAnalyzerWorker::LastAcquisitionWasSync()
{
    return block->GetLastQ27AcqMode()->GetLastQ27AcqMode() == Q27::kSyncAcquisition;
}

void B_DeviceTMAnalyzerWorker::Q27Settings(const Q27SettingsType& settings)
{
    const int conn = block->VisaStdGetConnId();
    QueryFolded(Commands::kSelectAmplifier);

    const WaveformNames names = SplitWaveform(settings.GetWaveform());
    if (!names.waveform.empty())
    {
        if (!names.segment.empty())
        {
            if (block->IsDirtyOrDiffWvSegName(names.segment.c_str(), conn))
            {
                LoadReferenceWaveform(names.segment, Q27::kWaveformSegmentTimeoutMs);
                block->SetValueWvSegName(names.segment.c_str(), conn);
                block->SetValueWvName(names.waveform.c_str(), conn);
            }
        }
        else if (block->IsDirtyOrDiffWvName(names.waveform.c_str(), conn))
        {
            LoadReferenceWaveform(names.waveform, Q27::kWaveformNameTimeoutMs);
            block->SetValueWvName(names.waveform.c_str(), conn);
            block->SetValueWvSegName("", conn);
        }
    }

    QueryFolded(Q27::kEnvelopeGeneratorOff);
    // The retry loop looks at the trade-off's completion answer, which is
    // never "RED": Q27Settings transfers no reference signal itself.
    RetryReferenceTransfer(
        QueryFolded(FormatBoundedTextF(Q27::kTradeoff, settings.GetDpdLinTradeoff())));
    SetOutputLoss(settings.GetOutputPath(), settings.GetFrequency());
    ApplySampleRateFor(names.waveform);
    RestartSweepTime();

    // Synchronisation is on while the ranges are set, unless the last
    // acquisition left it on anyway.
    std::string reply;
    if (!LastAcquisitionWasSync())
        SCPIQuery(reply, Q27::kSyncOn);
    ConfigureRange(Q27::kEstimationRange, settings.GetQ27SyncStart(), settings.GetQ27SyncStop());
    ConfigureRange(Q27::kEvaluationRange, settings.GetQ27MeasStart(), settings.GetQ27MeasStop());
    QueryFolded(Q27::kSyncDomain);
    if (!LastAcquisitionWasSync())
        SCPIQuery(reply, Q27::kSyncOff);

    status |= block->VisaStdWrite(Q27::kManualTxReference);
    ConfigureAclrChannels(settings.GetTxStandard(), AclrChannels::Form::Full,
                          settings.GetEutraAclr2(), settings.GetMeasBandwidthFactor());
    QueryFolded(FormatBoundedTextF(Q27::kModelRange, settings.GetDpdModelRange()));
    block->VisaStdQuery(settings.GetModellingSequence() == Q27::kPmFirst ? Q27::kModellingPmFirst
                                                                         : Q27::kModellingAmFirst,
                        reply, Commands::kReplyLimit, Commands::kDefaultReply);
    q27Started = true;
}

// The steps a cycle adds while no Q27Settings has configured the
// application (q27Started false): every cycle before it configures the
// application itself.
class B_DeviceTMAnalyzerWorker::SelfConfigurationSteps
{
public:
    SelfConfigurationSteps(B_DeviceTMAnalyzerWorker& worker, const ExecuteQ27Type& settings)
        : worker(worker), settings(settings)
    {
    }

    void LoadReferenceWaveform()
    {
        if (settings.GetSGArbEnabled())
        {
            B_DeviceTMAnalyzer& block = *worker.block;
            const int conn = block.VisaStdGetConnId();
            const std::string name = settings.GetWvName();
            const std::string segment = settings.GetWvSegName();
            if (!segment.empty())
            {
                if (block.IsDirtyOrDiffWvSegName(segment.c_str(), conn))
                {
                    worker.LoadReferenceWaveform(segment, Q27::kWaveformSegmentTimeoutMs);
                    block.SetValueWvSegName(segment.c_str(), conn);
                }
            }
            else if (block.IsDirtyOrDiffWvName(name.c_str(), conn))
            {
                worker.LoadReferenceWaveform(name, Q27::kWaveformSegmentTimeoutMs);
                block.SetValueWvName(name.c_str(), conn);
            }
        }
        worker.QueryFolded(Q27::kEnvelopeGeneratorOff);
    }

    void RetryReferenceTransfer(const std::string& referenceState)
    {
        worker.RetryReferenceTransfer(referenceState);
    }

    void ApplyOutputLossAndSampleRate()
    {
        worker.SetOutputLoss(settings.GetOutputPath(), settings.GetFrequency());
        worker.ApplySampleRateFor(settings.GetWvName());
    }

    void ConfigureApplication()
    {
        worker.RestartSweepTime();
        worker.ConfigureRange(Q27::kEstimationRange, settings.GetQ27SyncStart(),
                              settings.GetQ27SyncStop());
        worker.ConfigureRange(Q27::kEvaluationRange, settings.GetQ27MeasStart(),
                              settings.GetQ27MeasStop());
        worker.QueryFolded(Q27::kSyncDomain);
        worker.status |= worker.block->VisaStdWrite(Q27::kManualTxReference);
        // The reduced form has neither a second E-UTRA pair nor an I/Q bandwidth.
        worker.ConfigureAclrChannels(settings.GetTxStandard(), AclrChannels::Form::Reduced, false,
                                     1.0);
        worker.QueryFolded(FormatBoundedTextF(Q27::kModelRange, settings.GetDpdModelRange()));
    }

private:
    B_DeviceTMAnalyzerWorker& worker;
    const ExecuteQ27Type& settings;
};

void B_DeviceTMAnalyzerWorker::ExecuteQ27(const ExecuteQ27Type& settings)
{
    ScopedTimer runTimer(*block);
    runTimer.Start();
    const bool configuresItself = !q27Started;
    SelfConfigurationSteps selfConfiguration(*this, settings);

    QueryFolded(Commands::kSelectAmplifier);
    QueryFolded(Q27::kSweepTimeAuto);
    QueryFolded(
        FormatBoundedTextF(Q27::kGeneratorLevel, HundredthsTowardZero(settings.GetVgrLevel())));
    QueryFolded(FormatBoundedTextF(Q27::kCentreFrequency, settings.GetFrequency()));
    QueryFolded(FormatBoundedTextF(Q27::kTriggerHoldoff, settings.GetQ27TrigDelay()));
    if (configuresItself)
        selfConfiguration.LoadReferenceWaveform();
    QueryFolded(
        FormatBoundedTextF(Q27::kReferencePower, HundredthsTowardZero(settings.GetVgrPEP())));
    QueryFolded(Q27::kWriteReference);
    const std::string referenceState = QueryFolded(Q27::kReferenceState);
    if (configuresItself)
    {
        selfConfiguration.RetryReferenceTransfer(referenceState);
        selfConfiguration.ApplyOutputLossAndSampleRate();
    }
    block->SetQ27AcqMode(std::string(Q27::kSyncAcquisition).c_str());
    if (configuresItself)
        selfConfiguration.ConfigureApplication();

    bool found = false;
    if (block->GetValueAnalyzerType(found) == Q27::kFullIqLevelFamily)
    {
        QueryFolded(Q27::kFullIqLevel);
        QueryFolded(Q27::kFullIqLevel);
    }

    ScopedTimer dpdTimer(*block);
    dpdTimer.Start();
    status |= block->VisaStdWriteAndWaitTillDone(Commands::kStartMeasurement,
                                                 Q27::kAcquireTimeoutMs, false);
    if (settings.GetUpdateSigGen())
        TransferDpdTables();
    dpdTimer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "DPD Loop", Commands::kTimingUnit,
                                    Commands::kResultDecimals, dpdTimer.ElapsedMs());

    runTimer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "Exec Q27", Commands::kTimingUnit,
                                    Commands::kResultDecimals, runTimer.ElapsedMs());
}

void B_DeviceTMAnalyzerWorker::TransferDpdTables()
{
    const std::string table =
        FormatBoundedTextF(Q27::kDpdTableName, static_cast<int>(block->GetContextWord1()));
    QueryFolded(FormatBoundedTextF(Q27::kDpdTableFile, table.c_str()));
    status |= block->VisaStdWrite(Q27::kDpdUpdate);
    std::string state = QueryFolded(Q27::kDpdUpdateState);
    for (int poll = 1; poll <= Q27::kDpdPolls; ++poll)
    {
        if (StartsWith(state, Q27::kDpdUpdateDone))
            return;
        Tollmark::Varnock::Common::Platform::SleepMilliseconds(Q27::kDpdPollIntervalMs);
        state = QueryFolded(Q27::kDpdUpdateState);
    }
    block->SendLogConsole(1, "Q27 is not able to send DPD Tables to VGR.");
}

} // namespace TM_B_DeviceTMAnalyzer
