#pragma once
// What the analyzer measures on a capture.
//
// - Spectrum: Welch's power spectral density of the output (4-term
//   Blackman-Harris window, segments of up to 4096 samples, 50 % overlap),
//   in mW per bin, so that a sum over bins is a power.
// - Channel power: the sum over the channel's bins, weighted with a
//   root-raised-cosine filter (roll-off 0.22, the bandwidth as symbol rate)
//   when the channel's filter is on.
// - EVM: OFDM per used subcarrier of every symbol after its cyclic prefix,
//   each subcarrier equalised by its least-squares gain; other signals within
//   the occupied band after the best whole-sample delay and one complex gain.
//   EVM = sqrt(sum |Y - H X|^2 / sum |H X|^2) in %.
// - AM/AM and AM/PM: the complex gain y/x of the capture fitted by least
//   squares as a polynomial of the input amplitude (orders 0 .. 8), read at
//   the swept input levels; the small-signal gain is that of the lowest
//   level; a compression point is where the trace's gain has first dropped
//   by x dB, interpolated linearly between trace points, so trace and answer
//   agree.
// - Harmonics: see PaModel.h.

#include "sim/model/PaModel.h"
#include "sim/signal/Capture.h"

#include <vector>

namespace Tollmark::Varnock::Sim::Signal
{

struct Spectrum
{
    double sampleRateHz = 0;
    std::vector<double> binPower; // mW per bin, bin k at signed frequency BinHz(k)
    double BinHz(std::size_t k) const;
};

Spectrum WelchSpectrum(const Capture& c);

struct ChannelBand
{
    double offsetHz = 0;
    double bandwidthHz = 0;
    bool rrcFilter = false;
};
double ChannelPowerDbm(const Spectrum& s, const ChannelBand& channel);

double EvmPercent(const Capture& c);

struct Traces
{
    std::vector<float> pin;   // dBm
    std::vector<float> pout;  // dBm
    std::vector<float> phase; // degrees, relative to the small-signal phase
};
Traces AmAmAmPm(const Capture& c, const std::vector<double>& sweepDbm);
double SmallSignalGainDb(const Traces& t);
// Input level where the trace's gain has dropped by x dB; NaN when it does not within the sweep.
double CompressionPoint(const Traces& t, double xDb);

// The n-th harmonic's level at the output network's output, dBm.
double HarmonicDbm(const Capture& c, const PaModelParams& p, int order);

} // namespace Tollmark::Varnock::Sim::Signal
