// The worker's harmonic measurement: the span of each order from its standard's
// signal bandwidth, and the peak level read back.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/harmonicsaclr/HarmonicsAclrTables.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include "common/TextFormat.h"

namespace TM_B_DeviceTMAnalyzer
{

namespace
{
// Measures one harmonic for the worker: the standard's bandwidth, or 10 MHz with a logged message
// for an unknown name, is multiplied by the order to give the span, and the peak found in that
// window is the result.
double SignalBandwidthOf(B_DeviceTMAnalyzer& block, const std::string& standard)
{
    for (const auto& row : Spectrum::kHarmonicBandwidths)
        if (row.standard == standard)
            return row.hertz;
    block.SendLogConsole(3, "Harmonics Measurement: Unknown standard! Assuming 10MHz signal "
                            "bandwidth!");
    return Spectrum::kUnknownStandardBandwidth;
}
} // namespace

double B_DeviceTMAnalyzerWorker::MeasureHarmonics(double frequencyMHz, int order,
                                                  const std::string& standard)
{
    const double bandwidth = SignalBandwidthOf(*block, standard);
    std::string reply;
    // WCDMA at 2100 MHz and order 3 is centred at 6300 MHz with a span of 15000000. Both query
    // statuses are or-ed into the worker's status, so a failure is kept for a later check and the
    // call still returns a level.
    status |=
        block->VisaStdQuery(Tollmark::Varnock::Common::FormatBoundedTextF(
                                Spectrum::kHarmonicWindow, order * frequencyMHz, order * bandwidth),
                            reply, Commands::kReplyLimit, Commands::kDefaultReply);
    status |= block->VisaStdQuery(Spectrum::kHarmonicPeak, reply, Commands::kReplyLimit,
                                  Commands::kDefaultReply);
    // A reply without a leading number gives 0.0, which cannot be told from a measured 0 dBm.
    return LeadingDoubleOrZero(reply);
}

} // namespace TM_B_DeviceTMAnalyzer
