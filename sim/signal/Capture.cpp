// One acquisition taken: the stimulus window, the predistorter, the
// amplifier and the analyzer's noise.

#include "sim/signal/Capture.h"

#include <cmath>

namespace Tollmark::Varnock::Sim::Signal
{
namespace
{
// Plays a random window of the stimulus through the predistorter and the amplifier and records the
// signal at each stage. TakeCapture chooses the window, scales it to x, derives z from x and y
// from z, and lets AddNoise disturb only y, so x and z stay exact references for fits and
// measurements. AddNoise has to come last, because it sizes the in-band error from the power of
// the finished output. The random draws come from the caller's generator, first for the window and
// then for the noise.
void AddNoise(Capture& c, const PaModelParams& p, std::mt19937_64& rng)
{
    const Stimulus& s = *c.stimulus;
    const std::size_t n = c.y.size();
    double power = 0;
    for (std::size_t i = Capture::kLead; i < n; ++i)
        power += std::norm(c.y[i]);
    power /= static_cast<double>(n - Capture::kLead);
    // Half the variance in each of the real and imaginary parts makes a complex draw of unit
    // power.
    std::normal_distribution<double> gauss(0.0, std::sqrt(0.5));
    // In-band error: white noise in the occupied band only, drawn there.
    Samples inBand(n);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k)
    {
        const double f = (k < (n + 1) / 2 ? static_cast<double>(k)
                                          : static_cast<double>(k) - static_cast<double>(n)) *
                         s.sampleRateHz / static_cast<double>(n);
        if (std::fabs(f) <= s.occupiedHz / 2)
        {
            inBand[k] = {gauss(rng), gauss(rng)};
            ++kept;
        }
    }
    Ifft(inBand);
    // Unit-variance bins give a time-domain power of kept / n^2.
    const double inBandPower =
        static_cast<double>(kept) / (static_cast<double>(n) * static_cast<double>(n));
    // Scales the error to a share of the mean output power: an evmFloorPct of 1 makes its power
    // 10^-4 of the output, 40 dB down.
    const double errorScale =
        std::sqrt(power * std::pow(p.evmFloorPct / 100, 2) / std::max(inBandPower, 1e-30));
    // Density times sample rate is the total noise power: -150 dBm/Hz at 100 MHz gives -70 dBm.
    const double white = std::sqrt(std::pow(10.0, p.noiseFloorDbmHz / 10) * s.sampleRateHz);
    for (std::size_t i = 0; i < n; ++i)
        c.y[i] += errorScale * inBand[i] + white * Complex{gauss(rng), gauss(rng)};
}
} // namespace

Capture TakeCapture(std::shared_ptr<const Stimulus> stimulus, const PaModel& amplifier,
                    const Predistorter& predistorter, double levelDbm, double carrierHz,
                    double captureMs, std::mt19937_64& rng)
{
    Capture c;
    c.stimulus = std::move(stimulus);
    c.levelDbm = levelDbm;
    c.carrierHz = carrierHz;
    const Stimulus& s = *c.stimulus;
    const std::size_t total = s.samples.size();
    std::size_t start = 0, length = 0;
    if (s.kind == SignalKind::Cdma)
    {
        // Starts on a chip boundary, at a whole multiple of samplesPerChip.
        const auto chips = total / static_cast<std::size_t>(s.samplesPerChip);
        start = std::uniform_int_distribution<std::size_t>(0, chips - 1)(rng) *
                static_cast<std::size_t>(s.samplesPerChip);
        length = static_cast<std::size_t>(std::lround(captureMs * 1e-3 * s.sampleRateHz));
    }
    else
    {
        const std::size_t symbols = s.symbolStart.size();
        // Takes 14 symbols per millisecond and at least one: 0.5 ms gives 7, while 0.01 ms rounds
        // to 0 and is raised to 1.
        const auto count = static_cast<std::size_t>(std::max(1L, std::lround(captureMs * 14)));
        const std::size_t first = std::uniform_int_distribution<std::size_t>(0, symbols - 1)(rng);
        start = s.symbolStart[first];
        for (std::size_t k = 0; k < count; ++k)
        {
            const std::size_t sym = (first + k) % symbols;
            // length still holds the symbols before this one, so the transform starts right after
            // this symbol's prefix. These positions match c.x only if the symbols lie back to back
            // in the stimulus, also across its end.
            c.symbolFftStart.push_back(Capture::kLead + length + s.prefixLength[sym]);
            length += s.prefixLength[sym] + static_cast<std::size_t>(s.fftSize);
        }
    }
    const double amplitude = std::pow(10.0, levelDbm / 20);
    c.x.resize(length + Capture::kLead);
    // The stimulus repeats without end. Adding total before subtracting the lead keeps the
    // unsigned index from wrapping below zero: with start 0 and 1000 samples, the first one read
    // is 984.
    for (std::size_t i = 0; i < c.x.size(); ++i)
        c.x[i] = amplitude * s.samples[(start + total - Capture::kLead + i) % total];
    c.z = predistorter.Apply(c.x);
    c.y = amplifier.Amplify(c.z, carrierHz);
    AddNoise(c, amplifier.Params(), rng);
    return c;
}

} // namespace Tollmark::Varnock::Sim::Signal
