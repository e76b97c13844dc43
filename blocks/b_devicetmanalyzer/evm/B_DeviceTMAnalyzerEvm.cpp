// EVM of the amplified signal, with the standard applications.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/evm/EvmTables.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <cstdio>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

namespace
{

constexpr double kNoValue = -999.0;

// The generator's segment name when it plays the multi-standard file, else
// empty: only those segments are known by name.
std::string WaveformKey(const ReplyGetSigGenSettingsType& generator)
{
    if (generator.GetWvName() != Evm::kMultiStandardWaveform)
        return {};
    return generator.GetWvSegName();
}

const Evm::Measurement* ByWaveform(const std::string& key)
{
    for (const auto& row : Evm::kByWaveform)
        if (row.segment == key)
            return &row.measurement;
    return nullptr;
}

const Evm::Measurement* ByStandard(const std::string& standard)
{
    for (const auto& row : Evm::kByStandard)
        if (row.standard == standard)
            return &row.measurement;
    return nullptr;
}

// The leading number of a result reply into value; a reply without one
// leaves it as it was.
void ReadLeadingNumber(const std::string& reply, double& value)
{
    if (!reply.empty())
        (void)std::sscanf(reply.c_str(), "%lf", &value);
}

} // namespace

ReplyMeasureEvmTypePtr B_DeviceTMAnalyzer::MeasureEvm(MeasureEvmTypePtr& parameter)
{
    EnsureWorker();
    double evm = kNoValue;
    ScopedTimer timer(*this);
    timer.Start();

    if (parameter->GetEvm())
    {
        const auto generator = SendSyncGetSigGenSettings(Commands::kGeneratorPort);
        const std::string key = WaveformKey(*generator);
        if (!generator->GetSigGenArbEnabled())
        {
            SendLogConsole(1, "Rep: %d, Step: %d, EVM measurement not possible, ARB not enabled!",
                           static_cast<int>(GetContextWord0()),
                           static_cast<int>(GetContextWord1()));
        }
        else
        {
            SendLogConsole(3, "Starting EVM...\n");
            const Evm::Measurement* measurement = ByWaveform(key);
            if (measurement == nullptr)
            {
                SendLogConsole(3, "Measure EVM: Using Auto-Demodulation.");
                measurement = ByStandard(parameter->GetTxStandard());
                if (measurement == nullptr)
                {
                    SendLogConsole(3, "Measure EVM: Unknown TX-Standard!");
                    measurement = &Evm::kNoMeasurement;
                }
            }
            evm = RunEvmMeasurement(*measurement, parameter->GetFrequency());
            SendAsyncLogResultDouble(Commands::kMeasuredResult, "EVM", "%",
                                     Commands::kResultDecimals, evm);
            std::string reply;
            worker->SCPIQuery(reply, Commands::kSelectAmplifier);
        }
        if (VisaStdGetStatus(0) < 0)
            throw StdException("TMAnalyzer Measure EVM failed.");
    }

    timer.Stop();
    SendAsyncLogResultDouble(Commands::kTimingResult, "Demodulated EVM", Commands::kTimingUnit,
                             Commands::kResultDecimals, timer.ElapsedMs());
    return CreateReplyMeasureEvmTypePtr(evm);
}

double B_DeviceTMAnalyzer::RunEvmMeasurement(const Evm::Measurement& measurement,
                                             double frequencyMHz)
{
    double evm = kNoValue;
    std::string reply;
    switch (measurement.method)
    {
    case Evm::Method::None:
        break;
    case Evm::Method::CodeDomain:
        worker->SCPIQuery(reply, measurement.application);
        WriteUnlogged(FormatBoundedTextF(Evm::kCentreFrequency, frequencyMHz));
        InitImm();
        worker->SCPIQuery(reply, measurement.resultQuery);
        ReadLeadingNumber(reply, evm);
        break;
    case Evm::Method::LteAutomatic:
        worker->SCPIQuery(reply, Evm::kSelectLte);
        worker->SCPIQuery(reply, measurement.bandwidthCommand);
        worker->SCPIQuery(reply, Evm::kAutomaticDemodulation);
        WriteUnlogged(FormatBoundedTextF(Evm::kCentreFrequency, frequencyMHz));
        InitImm();
        worker->SCPIQuery(reply, Evm::kLteEvmQuery);
        ReadLeadingNumber(reply, evm);
        break;
    case Evm::Method::LteResourceBlocks:
        evm = MeasureEvmLte(measurement.resourceBlockOffset, measurement.resourceBlocks,
                            frequencyMHz, measurement.bandwidthMHz);
        break;
    }
    return evm;
}

double B_DeviceTMAnalyzer::MeasureEvmLte(int offset, int count, double frequencyMHz,
                                         int bandwidthMHz)
{
    EnsureWorker();
    double evm = kNoValue;
    std::string reply;
    for (const auto& command : Evm::kResourceBlockSetup)
    {
        switch (command.value)
        {
        case Evm::AllocationValue::None:
            worker->SCPIQuery(reply, command.format);
            break;
        case Evm::AllocationValue::BandwidthMHz:
            worker->SCPIQuery(reply, FormatBoundedTextF(command.format, bandwidthMHz));
            break;
        case Evm::AllocationValue::Offset:
            worker->SCPIQuery(reply, FormatBoundedTextF(command.format, offset));
            break;
        case Evm::AllocationValue::Count:
            worker->SCPIQuery(reply, FormatBoundedTextF(command.format, count));
            break;
        }
    }
    WriteUnlogged(FormatBoundedTextF(Evm::kCentreFrequency, frequencyMHz));
    InitImm();
    worker->SCPIQuery(reply, Evm::kLteEvmQuery);
    ReadLeadingNumber(reply, evm);
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Measure EVM LTE failed.");
    return evm;
}

} // namespace TM_B_DeviceTMAnalyzer
