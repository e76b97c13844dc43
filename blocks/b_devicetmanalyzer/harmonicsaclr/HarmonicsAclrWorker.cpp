// The worker's harmonics and spectrum ACLR: the span of each harmonic from its
// standard's signal bandwidth, and the ACLR values read from the MCAC answer.
#include "blocks/b_devicetmanalyzer/harmonicsaclr/HarmonicsAclrWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/harmonicsaclr/HarmonicsAclrTables.h"
#include "blocks/b_devicetmanalyzer/outputloss/OutputLossWorker.h"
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

// Runs the harmonic and multi-carrier ACLR measurements over the worker's connection, with logging
// and device access going through the block that owns the worker. Both public operations select
// their channel, apply the output loss through a short-lived OutputLossWorker, measure, and return
// to the amplifier channel, so later work finds that channel selected. Harmonics are measured
// order by order in a window set from the standard's bandwidth; ACLR takes one sweep, whose reply
// is parsed and corrected by the standard's layout. The constant below is the level answered when
// no harmonic is measured.
constexpr double kNoValue = -999.0;

using AclrResult = std::array<double, Spectrum::kAclrResultCount>;

// An unmatched name is not an error: it is logged and measured as a 10 MHz signal. The look-up
// runs once per harmonic, so an unknown standard with a highest order of 4 logs the message three
// times.
double SignalBandwidthOf(B_DeviceTMAnalyzer& block, const std::string& standard)
{
    for (const auto& row : Spectrum::kHarmonicBandwidths)
        if (row.standard == standard)
            return row.hertz;
    block.SendLogConsole(3, "Harmonics Measurement: Unknown standard! Assuming 10MHz signal "
                            "bandwidth!");
    return Spectrum::kUnknownStandardBandwidth;
}

// Up to 26 comma-separated numbers, as far as the reply holds them; the
// values it does not supply stay not-a-number, so that they show as such
// in the logged results.
AclrResult ReadAclrResult(const std::string& reply)
{
    // Filled first because sscanf leaves its target untouched when it finds no number; entries
    // past the end of a short reply would otherwise be indeterminate.
    AclrResult values;
    values.fill(std::numeric_limits<double>::quiet_NaN());
    const char* cursor = reply.c_str();
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
        {
            // A separator is required before every number but the first, so the line end or other
            // text after a number stops the parse, and the values read so far are kept.
            if (*cursor != ',')
                break;
            ++cursor;
        }
        int consumed = 0;
        if (std::sscanf(cursor, "%lf%n", &values[i], &consumed) != 1)
            break;
        cursor += consumed;
    }
    return values;
}

// Null means that the standard has no multi-carrier layout; SpectrumAclr then skips both the
// channel set-up and the logging of values.
const Spectrum::AclrLayout* AclrLayoutOf(const std::string& standard)
{
    for (const auto& layout : Spectrum::kAclrLayouts)
        if (layout.standard == standard)
            return &layout;
    return nullptr;
}

} // namespace

// Keeps a reference to the worker and a pointer to its owner, so both must outlive this object.
HarmonicsAclrWorker::HarmonicsAclrWorker(B_DeviceTMAnalyzerWorker& worker)
    : worker(worker), block(&worker.GetOwner())
{
}

double HarmonicsAclrWorker::MeasureHarmonics(const MeasureHarmonicsType& record)
{
    double level = kNoValue;
    ScopedTimer timer(*block);
    timer.Start();

    const int highestOrder = record.GetHarmOrder();
    // An order of 1 or less sends nothing to the analyzer, not even the channel selection; the
    // answer is then -999.0, and only the timing is logged.
    if (highestOrder > 1)
    {
        const double frequency = record.GetFrequency();
        const std::string standard = record.GetTxStandard();
        std::string reply;
        worker.SCPIQuery(reply, Spectrum::kSelectHarmonics);
        // The offset has to be in place before the first peak is read, as the levels are logged in
        // absolute dBm.
        OutputLossWorker(worker).SetOutputLoss(record.GetOutputPath(), frequency);
        for (int order = 2; order <= highestOrder; ++order)
        {
            level = MeasureHarmonic(frequency, order, standard);
            block->SendLogConsole(4, "Harmonic Measurement %f", level);
            block->SendAsyncLogResultDouble(Commands::kMeasuredResult,
                                            FormatBoundedTextF("Harm. %i", order).c_str(), "dBm",
                                            Commands::kResultDecimals, level);
        }
        if (block->VisaStdGetStatus(0) < 0)
            throw StdException("TMAnalyzer Measure Harmonics failed.");
        worker.SCPIQuery(reply, Commands::kSelectAmplifier);
    }

    timer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "Harmonics", Commands::kTimingUnit,
                                    Commands::kResultDecimals, timer.ElapsedMs());
    return level;
}

// Sets the window and then reads the peak, in that order, because the marker search works on the
// sweep taken in that window. LTE10M at 1950 MHz and order 2 gives a centre of 3900 MHz and a span
// of 20000000, which is sent without a unit. Failures are folded into the worker's status instead
// of being thrown here.
double HarmonicsAclrWorker::MeasureHarmonic(double frequencyMHz, int order,
                                            const std::string& standard)
{
    const double bandwidth = SignalBandwidthOf(*block, standard);
    std::string reply;
    worker.FoldStatus(block->VisaStdQuery(
        FormatBoundedTextF(Spectrum::kHarmonicWindow, order * frequencyMHz, order * bandwidth),
        reply, Commands::kReplyLimit, Commands::kDefaultReply));
    // Reuses the reply text, so the window command's *OPC? answer is dropped and only the marker
    // level is converted.
    worker.FoldStatus(block->VisaStdQuery(Spectrum::kHarmonicPeak, reply, Commands::kReplyLimit,
                                          Commands::kDefaultReply));
    return LeadingDoubleOrZero(reply);
}

void HarmonicsAclrWorker::SpectrumAclr(const SpectrumACLRType& record)
{
    ScopedTimer timer(*block);
    timer.Start();

    if (record.GetSpectrumACLR())
    {
        const std::string standard = record.GetTxStandard();
        const double frequency = record.GetFrequency();
        std::string reply;

        worker.SCPIQuery(reply, Spectrum::kSelectSpectrum);
        // *OPC? answers 1 on completion; anything else is only logged, and the measurement goes
        // on.
        if (TextToInt32(reply) != 1)
            block->SendLogConsole(3, "TMAnalyzer init. error - load Amplifier option");

        OutputLossWorker(worker).SetOutputLoss(record.GetOutputPath(), frequency);

        bool found = false;
        // The factor applies before the sign test below, so the sign of the product decides
        // between the fixed and the automatic sweep.
        const double sweepTime = block->GetValueSweepTimeFactor(found) * record.GetSweepTimeMs();

        const Spectrum::AclrLayout* layout = AclrLayoutOf(standard);
        if (layout != nullptr)
        {
            block->SendAsyncLogResult(Commands::kMeasuredResult, "ACLR Source", "", "Spectrum");
            worker.WriteUnlogged(
                FormatBoundedTextF(Spectrum::kChannelSetup, layout->txChannels, layout->acpPairs));
        }
        else
        {
            block->SendLogConsole(2, "LTE 1.4/3/15MHz not supported by Spectrum-ACLR. Use Q27-ACLR "
                                     "instead.");
        }

        // A negative sweep time asks for the automatic one.
        if (sweepTime < 0.0)
            worker.WriteUnlogged(FormatBoundedTextF(Spectrum::kAutomaticSweep, frequency));
        else
            worker.WriteUnlogged(FormatBoundedTextF(Spectrum::kFixedSweep, frequency, sweepTime));

        // A failed start is logged but does not end the call; the result query still follows.
        if (block->VisaStdWriteAndWaitTillDone(Commands::kStartMeasurement,
                                               Commands::kStartMeasurementTimeoutMs, false) != 0)
            block->SendLogConsole(1, "TMAnalyzer error - DPD SYNC failed! Check SYNC, MEAS and "
                                     "Trigger settings.");

        worker.SCPIQuery(reply, Spectrum::kAclrResult);
        const AclrResult result = ReadAclrResult(reply);

        if (layout != nullptr)
        {
            // WCDMA refers to index 1: 27 at index 0 and 24 at index 1 give a correction of 3,
            // which turns a raw -50 at index 7 into -47. EVDO and CDMA2k have no reference and log
            // their raw values.
            const double correction = layout->referenceIndex == Spectrum::kNotRead
                                          ? 0.0
                                          : result[0] - result[layout->referenceIndex];
            for (const auto& value : layout->values)
                if (value.index != Spectrum::kNotRead)
                    block->SendAsyncLogResultDouble(Commands::kMeasuredResult, value.name, "dBc",
                                                    Commands::kResultDecimals,
                                                    result[value.index] + correction);
        }

        worker.SCPIQuery(reply, Spectrum::kSelectAmplifier);
        if (TextToInt32(reply) != 1)
            block->SendLogConsole(3, "TMAnalyzer init. error - load Amplifier option");
    }

    timer.Stop();
    block->SendAsyncLogResultDouble(Commands::kTimingResult, "Spectrum ACLR", Commands::kTimingUnit,
                                    Commands::kResultDecimals, timer.ElapsedMs());
}

} // namespace TM_B_DeviceTMAnalyzer
