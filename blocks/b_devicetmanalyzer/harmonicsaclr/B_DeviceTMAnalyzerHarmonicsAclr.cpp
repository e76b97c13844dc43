// Harmonics and multi-carrier ACLR in the spectrum channels.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/harmonicsaclr/HarmonicsAclrTables.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <array>
#include <cstdio>
#include <limits>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

namespace
{

// Serves the block's two spectrum-channel requests, harmonics and multi-carrier ACLR, and logs
// their levels and elapsed times. Both handlers make sure of the worker first, because their
// queries go through it; they then select their channel, set the output loss for the path and
// frequency, measure, and select the amplifier channel again. Harmonic levels come back from the
// worker one order at a time, while the ACLR handler parses a single reply and picks its values by
// the standard's layout. The constant below is the level replied when no harmonic is measured.
constexpr double kNoValue = -999.0;

using AclrResult = std::array<double, Spectrum::kAclrResultCount>;

// Up to 26 comma-separated numbers, as far as the reply holds them; the
// values it does not supply stay not-a-number, so that they show as such
// in the logged results.
AclrResult ReadAclrResult(const std::string& reply)
{
    AclrResult values;
    values.fill(std::numeric_limits<double>::quiet_NaN());
    const char* cursor = reply.c_str();
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
        {
            if (*cursor != ',')
                break;
            ++cursor;
        }
        // The %n count does not add to sscanf's return value, so 1 means that a number was read.
        // From "-20.5,-45" the first pass consumes 5 characters and leaves the cursor on the
        // comma; an empty field, as in "1,,3", ends the parse and leaves index 1 onward
        // not-a-number.
        int consumed = 0;
        if (std::sscanf(cursor, "%lf%n", &values[i], &consumed) != 1)
            break;
        cursor += consumed;
    }
    return values;
}

// The match is exact and case-sensitive. LTE1p4M, LTE3M and LTE15M have no row and give null just
// as an unknown name does, so callers must test the pointer.
const Spectrum::AclrLayout* AclrLayoutOf(const std::string& standard)
{
    for (const auto& layout : Spectrum::kAclrLayouts)
        if (layout.standard == standard)
            return &layout;
    return nullptr;
}

} // namespace

ReplyMeasureHarmonicsTypePtr
B_DeviceTMAnalyzer::MeasureHarmonics(MeasureHarmonicsTypePtr& parameter)
{
    EnsureWorker();
    double level = kNoValue;
    ScopedTimer timer(*this);
    timer.Start();

    const int highestOrder = parameter->GetHarmOrder();
    if (highestOrder > 1)
    {
        const double frequency = parameter->GetFrequency();
        const std::string standard = parameter->GetTxStandard();
        std::string reply;
        worker->SCPIQuery(reply, Spectrum::kSelectHarmonics);
        worker->SetOutputLoss(parameter->GetOutputPath(), frequency);
        // Order 1 is the carrier itself: a highest order of 3 at 900 MHz measures at 1800 and 2700
        // MHz, and the reply carries the level of the 2700 MHz pass.
        for (int order = 2; order <= highestOrder; ++order)
        {
            level = worker->MeasureHarmonics(frequency, order, standard);
            SendLogConsole(4, "Harmonic Measurement %f", level);
            SendAsyncLogResultDouble(Commands::kMeasuredResult,
                                     FormatBoundedTextF("Harm. %i", order).c_str(), "dBm",
                                     Commands::kResultDecimals, level);
        }
        // The status is looked at once, after the loop, so the levels are already logged when this
        // throws.
        if (VisaStdGetStatus(0) < 0)
            throw StdException("TMAnalyzer Measure Harmonics failed.");
        worker->SCPIQuery(reply, Commands::kSelectAmplifier);
    }

    timer.Stop();
    SendAsyncLogResultDouble(Commands::kTimingResult, "Harmonics", Commands::kTimingUnit,
                             Commands::kResultDecimals, timer.ElapsedMs());
    return CreateReplyMeasureHarmonicsTypePtr(level);
}

ReplySpectrumACLRTypePtr B_DeviceTMAnalyzer::SpectrumACLR(SpectrumACLRTypePtr& parameter)
{
    EnsureWorker();
    ScopedTimer timer(*this);
    timer.Start();

    if (parameter->GetSpectrumACLR())
    {
        const std::string standard = parameter->GetTxStandard();
        const double frequency = parameter->GetFrequency();
        std::string reply;

        worker->SCPIQuery(reply, Spectrum::kSelectSpectrum);
        if (TextToInt32(reply) != 1)
            SendLogConsole(3, "TMAnalyzer init. error - load Amplifier option");

        worker->SetOutputLoss(parameter->GetOutputPath(), frequency);

        bool found = false;
        // 10 ms with a factor of 2 gives 20 ms; under a positive factor a negative time stays
        // negative and still selects the automatic sweep.
        const double sweepTime = GetValueSweepTimeFactor(found) * parameter->GetSweepTimeMs();

        const Spectrum::AclrLayout* layout = AclrLayoutOf(standard);
        // Without a layout the channel set-up is left out and no ACLR value is logged, yet the
        // sweep and the result query below still run.
        if (layout != nullptr)
        {
            SendAsyncLogResult(Commands::kMeasuredResult, "ACLR Source", "", "Spectrum");
            WriteUnlogged(
                FormatBoundedTextF(Spectrum::kChannelSetup, layout->txChannels, layout->acpPairs));
        }
        else
        {
            SendLogConsole(2, "LTE 1.4/3/15MHz not supported by Spectrum-ACLR. Use Q27-ACLR "
                              "instead.");
        }

        // A negative sweep time asks for the automatic one.
        if (sweepTime < 0.0)
            WriteUnlogged(FormatBoundedTextF(Spectrum::kAutomaticSweep, frequency));
        else
            WriteUnlogged(FormatBoundedTextF(Spectrum::kFixedSweep, frequency, sweepTime));

        if (VisaStdWriteAndWaitTillDone(Commands::kStartMeasurement,
                                        Commands::kStartMeasurementTimeoutMs, false) != 0)
            SendLogConsole(1, "TMAnalyzer error - DPD SYNC failed! Check SYNC, MEAS and Trigger "
                              "settings.");

        worker->SCPIQuery(reply, Spectrum::kAclrResult);
        const AclrResult result = ReadAclrResult(reply);

        if (layout != nullptr)
        {
            // With LTE5M (reference index 2), result #0 at 30 and result #2 at 24 give a
            // correction of 6, so a raw -51 at index 13 is logged as -45. A reply too short to
            // hold the reference makes the correction, and with it the logged values,
            // not-a-number.
            const double correction = layout->referenceIndex == Spectrum::kNotRead
                                          ? 0.0
                                          : result[0] - result[layout->referenceIndex];
            for (const auto& value : layout->values)
                if (value.index != Spectrum::kNotRead)
                    SendAsyncLogResultDouble(Commands::kMeasuredResult, value.name, "dBc",
                                             Commands::kResultDecimals,
                                             result[value.index] + correction);
        }

        worker->SCPIQuery(reply, Spectrum::kSelectAmplifier);
        if (TextToInt32(reply) != 1)
            SendLogConsole(3, "TMAnalyzer init. error - load Amplifier option");
    }

    // Reached with the measurement switched off too, so a timing result is logged either way.
    timer.Stop();
    SendAsyncLogResultDouble(Commands::kTimingResult, "Spectrum ACLR", Commands::kTimingUnit,
                             Commands::kResultDecimals, timer.ElapsedMs());
    return CreateReplySpectrumACLRTypePtr();
}

// Needs an existing worker; SpectrumACLR sees to that with EnsureWorker before its first call.
void B_DeviceTMAnalyzer::WriteUnlogged(const std::string& command)
{
    worker->SCPIWrite(command, false, Commands::kUnloggedType, Commands::kUnloggedDecimals,
                      Commands::kUnloggedHeader, Commands::kUnloggedUnit);
}

} // namespace TM_B_DeviceTMAnalyzer
