// The amplifier application's settings and measurement cycle, and the ACLR
// channel set-up a standard asks for.
#include "blocks/b_devicetmanalyzer/q27/Q27Worker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/outputloss/OutputLossWorker.h"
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

Q27Worker::Q27Worker(B_DeviceTMAnalyzerWorker& worker) : worker(worker), block(&worker.GetOwner())
{
}

void Q27Worker::LoadReferenceWaveform(const std::string& file, int timeoutMs)
{
    const int result = block->VisaStdWriteAndWaitTillDone(
        FormatBoundedTextF(Q27::kReferenceWaveformFile, file.c_str()), timeoutMs, false);
    if (result < 0)
        block->SendLogConsole(1, "Analyzer Error - Loading Q27 reference waveform failed!");
}

void Q27Worker::RetryReferenceTransfer(std::string lastReply)
{
    for (int attempt = 1; attempt <= Q27::kReferenceRetries; ++attempt)
    {
        if (!StartsWith(lastReply, Q27::kReferenceRed))
            return;
        worker.QueryFolded(Q27::kWriteReference);
        lastReply = worker.QueryFolded(Q27::kReferenceState);
    }
    block->SendLogConsole(1, "Q27 is not able to receive the waveform from the generator.");
}

void Q27Worker::ApplySampleRateFor(const std::string& waveform)
{
    if (waveform == Q27::kHighRateWaveform)
        worker.QueryFolded(Q27::kHighSampleRate);
}

void Q27Worker::RestartSweepTime()
{
    worker.QueryFolded(Q27::kSweepTimeAutoOff);
    worker.QueryFolded(Q27::kSweepTimeAutoOn);
}

void Q27Worker::ConfigureRange(const Q27::RangeCommands& commands, double startMs, double stopMs)
{
    if (startMs == stopMs)
    {
        worker.QueryFolded(commands.full);
        return;
    }
    worker.QueryFolded(commands.partial);
    worker.QueryFolded(FormatBoundedTextF(commands.start, startMs));
    worker.QueryFolded(FormatBoundedTextF(commands.stop, stopMs));
}

bool Q27Worker::LastAcquisitionWasSync()
{
    return block->GetLastQ27AcqMode()->GetLastQ27AcqMode() == Q27::kSyncAcquisition;
}

void Q27Worker::Q27Settings(const Q27SettingsType& settings)
{
    ScopedTimer timer(*block);
    timer.Start();
    // The answer is not used; asking makes the settings wait for the generator.
    (void)block->SendSyncGetSigGenSettings(Commands::kGeneratorPort);
    Configure(settings);
    timer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "Analyzer Q27 Settings",
                                    Commands::kTimingUnit, Commands::kResultDecimals,
                                    timer.ElapsedMs());
}

void Q27Worker::Configure(const Q27SettingsType& settings)
{
    const int conn = block->VisaStdGetConnId();
    worker.QueryFolded(Commands::kSelectAmplifier);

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

    worker.QueryFolded(Q27::kEnvelopeGeneratorOff);
    // The retry loop looks at the trade-off's completion answer, which is
    // never "RED": Q27Settings transfers no reference signal itself.
    RetryReferenceTransfer(
        worker.QueryFolded(FormatBoundedTextF(Q27::kTradeoff, settings.GetDpdLinTradeoff())));
    OutputLossWorker(worker).SetOutputLoss(settings.GetOutputPath(), settings.GetFrequency());
    ApplySampleRateFor(names.waveform);
    RestartSweepTime();

    // Synchronisation is on while the ranges are set, unless the last
    // acquisition left it on anyway.
    std::string reply;
    if (!LastAcquisitionWasSync())
        worker.SCPIQuery(reply, Q27::kSyncOn);
    ConfigureRange(Q27::kEstimationRange, settings.GetQ27SyncStart(), settings.GetQ27SyncStop());
    ConfigureRange(Q27::kEvaluationRange, settings.GetQ27MeasStart(), settings.GetQ27MeasStop());
    worker.QueryFolded(Q27::kSyncDomain);
    if (!LastAcquisitionWasSync())
        worker.SCPIQuery(reply, Q27::kSyncOff);

    worker.FoldStatus(block->VisaStdWrite(Q27::kManualTxReference));
    ConfigureAclrChannels(settings.GetTxStandard(), AclrChannels::Form::Full,
                          settings.GetEutraAclr2(), settings.GetMeasBandwidthFactor());
    worker.QueryFolded(FormatBoundedTextF(Q27::kModelRange, settings.GetDpdModelRange()));
    block->VisaStdQuery(settings.GetModellingSequence() == Q27::kPmFirst ? Q27::kModellingPmFirst
                                                                         : Q27::kModellingAmFirst,
                        reply, Commands::kReplyLimit, Commands::kDefaultReply);
    worker.SetQ27Configured();
}

// The steps a cycle adds while no Q27Settings has configured the
// application (the worker's IsQ27Configured is false): every cycle before it
// configures the application itself.
class Q27Worker::SelfConfigurationSteps
{
public:
    SelfConfigurationSteps(Q27Worker& q27, const ExecuteQ27Type& settings)
        : q27_(q27), settings_(settings)
    {
    }

    void LoadReferenceWaveform()
    {
        if (settings_.GetSGArbEnabled())
        {
            B_DeviceTMAnalyzer& block = *q27_.block;
            const int conn = block.VisaStdGetConnId();
            const std::string name = settings_.GetWvName();
            const std::string segment = settings_.GetWvSegName();
            if (!segment.empty())
            {
                if (block.IsDirtyOrDiffWvSegName(segment.c_str(), conn))
                {
                    q27_.LoadReferenceWaveform(segment, Q27::kWaveformSegmentTimeoutMs);
                    block.SetValueWvSegName(segment.c_str(), conn);
                }
            }
            else if (block.IsDirtyOrDiffWvName(name.c_str(), conn))
            {
                q27_.LoadReferenceWaveform(name, Q27::kWaveformSegmentTimeoutMs);
                block.SetValueWvName(name.c_str(), conn);
            }
        }
        q27_.worker.QueryFolded(Q27::kEnvelopeGeneratorOff);
    }

    void RetryReferenceTransfer(const std::string& referenceState)
    {
        q27_.RetryReferenceTransfer(referenceState);
    }

    void ApplyOutputLossAndSampleRate()
    {
        OutputLossWorker(q27_.worker)
            .SetOutputLoss(settings_.GetOutputPath(), settings_.GetFrequency());
        q27_.ApplySampleRateFor(settings_.GetWvName());
    }

    void ConfigureApplication()
    {
        q27_.RestartSweepTime();
        q27_.ConfigureRange(Q27::kEstimationRange, settings_.GetQ27SyncStart(),
                            settings_.GetQ27SyncStop());
        q27_.ConfigureRange(Q27::kEvaluationRange, settings_.GetQ27MeasStart(),
                            settings_.GetQ27MeasStop());
        q27_.worker.QueryFolded(Q27::kSyncDomain);
        q27_.worker.FoldStatus(q27_.block->VisaStdWrite(Q27::kManualTxReference));
        // The reduced form has neither a second E-UTRA pair nor an I/Q bandwidth.
        q27_.ConfigureAclrChannels(settings_.GetTxStandard(), AclrChannels::Form::Reduced, false,
                                   1.0);
        q27_.worker.QueryFolded(FormatBoundedTextF(Q27::kModelRange, settings_.GetDpdModelRange()));
    }

private:
    Q27Worker& q27_;
    const ExecuteQ27Type& settings_;
};

void Q27Worker::ExecuteQ27(const ExecuteQ27Type& settings)
{
    ScopedTimer runTimer(*block);
    runTimer.Start();
    const bool configuresItself = !worker.IsQ27Configured();
    SelfConfigurationSteps selfConfiguration(*this, settings);

    worker.QueryFolded(Commands::kSelectAmplifier);
    worker.QueryFolded(Q27::kSweepTimeAuto);
    worker.QueryFolded(
        FormatBoundedTextF(Q27::kGeneratorLevel, HundredthsTowardZero(settings.GetVgrLevel())));
    worker.QueryFolded(FormatBoundedTextF(Q27::kCentreFrequency, settings.GetFrequency()));
    worker.QueryFolded(FormatBoundedTextF(Q27::kTriggerHoldoff, settings.GetQ27TrigDelay()));
    if (configuresItself)
        selfConfiguration.LoadReferenceWaveform();
    worker.QueryFolded(
        FormatBoundedTextF(Q27::kReferencePower, HundredthsTowardZero(settings.GetVgrPEP())));
    worker.QueryFolded(Q27::kWriteReference);
    const std::string referenceState = worker.QueryFolded(Q27::kReferenceState);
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
        worker.QueryFolded(Q27::kFullIqLevel);
        worker.QueryFolded(Q27::kFullIqLevel);
    }

    ScopedTimer dpdTimer(*block);
    dpdTimer.Start();
    worker.FoldStatus(block->VisaStdWriteAndWaitTillDone(Commands::kStartMeasurement,
                                                         Q27::kAcquireTimeoutMs, false));
    if (settings.GetUpdateSigGen())
        TransferDpdTables();
    dpdTimer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "DPD Loop", Commands::kTimingUnit,
                                    Commands::kResultDecimals, dpdTimer.ElapsedMs());

    runTimer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "Exec Q27", Commands::kTimingUnit,
                                    Commands::kResultDecimals, runTimer.ElapsedMs());
}

void Q27Worker::TransferDpdTables()
{
    const std::string table =
        FormatBoundedTextF(Q27::kDpdTableName, static_cast<int>(block->GetContextWord1()));
    worker.QueryFolded(FormatBoundedTextF(Q27::kDpdTableFile, table.c_str()));
    worker.FoldStatus(block->VisaStdWrite(Q27::kDpdUpdate));
    std::string state = worker.QueryFolded(Q27::kDpdUpdateState);
    for (int poll = 1; poll <= Q27::kDpdPolls; ++poll)
    {
        if (StartsWith(state, Q27::kDpdUpdateDone))
            return;
        Tollmark::Varnock::Common::Platform::SleepMilliseconds(Q27::kDpdPollIntervalMs);
        state = worker.QueryFolded(Q27::kDpdUpdateState);
    }
    block->SendLogConsole(1, "Q27 is not able to send DPD Tables to VGR.");
}

void Q27Worker::ConfigureAclrChannels(const std::string& txStandard, AclrChannels::Form form,
                                      bool eutraAclr2, double measBandwidthFactor)
{
    const int conn = block->VisaStdGetConnId();
    if (!block->IsDirtyOrDiffTxStandard(txStandard.c_str(), conn))
        return;
    for (const auto& step : AclrChannels::Steps(txStandard, form, eutraAclr2, measBandwidthFactor))
    {
        if (step.kind == AclrChannels::Step::Kind::Notice)
        {
            block->SendLogConsole(2, step.text);
            continue;
        }
        worker.QueryFolded(step.text);
    }
    // Also a standard without a row is recorded, so that it is not tried again.
    block->SetValueTxStandard(txStandard.c_str(), conn);
}

} // namespace TM_B_DeviceTMAnalyzer
