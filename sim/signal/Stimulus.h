#pragma once
// The complex-baseband signal the generator plays, synthesised once per
// standard and seed and kept: 10 ms of it, repeating.
//
// - LTE downlink (OFDM): 15 kHz subcarriers, 72 .. 1200 used ones for
//   1.4 .. 20 MHz, QPSK on every used subcarrier, DC empty, normal cyclic
//   prefix, the transform 4 (1.4 and 3 MHz: 8) times the native size so that
//   the alternate channels lie inside the band.
// - LTE uplink (PUSCH, SC-FDMA): the same with the symbols DFT-spread.
// - WCDMA (3.84 Mcps) and CDMA2000/EVDO (1.2288 Mcps): six QPSK code channels
//   of different power summed, root-raised-cosine filtered (roll-off 0.22),
//   16 samples a chip.
//
// Each waveform then has its crest factor reduced by clipping and filtering
// back into its band four times, to the target of its family; the
// peak-to-average ratio that results is measured, not set. The samples are
// scaled to a mean power of 1.

#include "sim/signal/Fft.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Sim::Signal
{

enum class SignalKind
{
    Ofdm,
    ScFdma,
    Cdma,
};

struct Stimulus
{
    std::string standard; // e.g. "LTE 10 MHz"
    SignalKind kind = SignalKind::Ofdm;
    double sampleRateHz = 0;
    double channelBandwidthHz = 0; // nominal: 10 MHz, 5 MHz (WCDMA), 1.25 MHz
    double occupiedHz = 0;         // used subcarriers, or (1 + roll-off) x chip rate
    // OFDM and SC-FDMA: the transform size, the first sample of each symbol's
    // cyclic prefix and its length, and the used transform bins.
    int fftSize = 0;
    std::vector<std::size_t> symbolStart;
    std::vector<std::size_t> prefixLength;
    std::vector<int> usedBins;
    int samplesPerChip = 0;
    Samples samples;    // mean power 1
    double crestDb = 0; // peak-to-average ratio at 0.01 %
    double peakDb = 0;  // the highest sample over the average
};

// The standard a waveform file belongs to, found from its name (family and
// bandwidth, e.g. "LTE_FDD_10M50RB", "3GPP_FDD_REL99"); a name of no known
// family is LTE 10 MHz with the crest-factor target `fallbackCrestDb`.
struct StandardChoice
{
    std::string key;
    SignalKind kind;
    double bandwidthMHz;
    double crestTargetDb;
};
StandardChoice StandardOf(std::string_view waveformPath, double fallbackCrestDb);

// The stimulus of that standard for a seed, built at its first use.
std::shared_ptr<const Stimulus> StimulusFor(const StandardChoice& standard, std::uint64_t seed);

} // namespace Tollmark::Varnock::Sim::Signal
