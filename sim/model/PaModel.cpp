// The amplifier's curves and its complex-baseband path (input filter,
// static curve, envelope memory, output filter), and the model parameters'
// ranges.

#include "sim/model/PaModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace Tollmark::Varnock::Sim
{
namespace
{
std::string Outside(const std::string& key, double value, const std::string& range)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return "model: " + key + " " + text + " is outside its range " + range;
}

// A filter (1, taps...) normalised to 1 at the carrier, applied causally.
std::vector<PaModel::Complex> Filtered(const std::vector<PaModel::Complex>& in,
                                       const std::vector<PaModel::Complex>& taps)
{
    if (taps.empty())
        return in;
    PaModel::Complex dc = 1;
    for (const auto& t : taps)
        dc += t;
    std::vector<PaModel::Complex> out(in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        PaModel::Complex v = in[n];
        for (std::size_t m = 1; m <= taps.size() && m <= n; ++m)
            v += taps[m - 1] * in[n - m];
        out[n] = v / dc;
    }
    return out;
}

double TapSum(const std::vector<std::complex<double>>& taps)
{
    double sum = 0;
    for (const auto& t : taps)
        sum += std::abs(t);
    return sum;
}
} // namespace

std::string CheckModelParams(const PaModelParams& p)
{
    struct Range
    {
        const char* key;
        double value, low, high;
        const char* text;
    };
    const Range ranges[] = {
        {"gain", p.gainDb, 0, 60, "0 .. 60 dB"},
        {"psat", p.psatDbm, -20, 70, "-20 .. 70 dBm"},
        {"smoothness", p.smoothness, 0.3, 20, "0.3 .. 20"},
        {"phase-max", p.phaseMaxDeg, -90, 90, "-90 .. 90 degrees"},
        {"phase-beta", p.phaseBeta, 1e-3, 100, "0.001 .. 100"},
        {"crest-factor", p.crestFactorDb, 3, 15, "3 .. 15 dB"},
        {"reference-frequency", p.referenceFrequencyHz, 1e6, 100e9, "1e6 .. 1e11 Hz"},
        {"band", p.bandHz, 1e6, 100e9, "1e6 .. 1e11 Hz"},
        {"gain-slope", p.gainSlopeDb, -10, 10, "-10 .. 10 dB per 100 MHz"},
        {"psat-slope", p.psatSlopeDb, -10, 10, "-10 .. 10 dB per 100 MHz"},
        {"ripple", p.rippleDb, 0, 3, "0 .. 3 dB"},
        {"ripple-period", p.ripplePeriodHz, 1e6, 10e9, "1e6 .. 1e10 Hz"},
        {"oip2", p.oip2Dbm, 0, 150, "0 .. 150 dBm"},
        {"harmonic-loss", p.harmonicLossDb, 0, 80, "0 .. 80 dB"},
        {"noise-floor", p.noiseFloorDbmHz, -200, -100, "-200 .. -100 dBm/Hz"},
        {"evm-floor", p.evmFloorPct, 0, 10, "0 .. 10 %"},
        {"capture-length", p.captureMs, 0.5, 10, "0.5 .. 10 ms (the channel layout needs 0.5 ms)"},
        {"dpd-memory-depth", static_cast<double>(p.dpdMemoryDepth), 1, 8, "1 .. 8 taps"},
        {"regularisation", p.regularisation, 1e-12, 1e-1, "1e-12 .. 0.1"},
    };
    for (const Range& r : ranges)
        if (!(r.value >= r.low && r.value <= r.high))
            return Outside(r.key, r.value, r.text);
    // A filter whose later taps outweigh the first has no stable inverse: no
    // predistorter could follow it, and no real amplifier looks like that.
    for (auto [key, taps] :
         {std::pair{"memory-taps", &p.memoryTaps}, std::pair{"output-taps", &p.outputTaps},
          std::pair{"envelope-memory", &p.envelopeMemory}})
    {
        if (taps->size() > 8)
            return std::string("model: ") + key + " holds at most 8 taps after the first";
        if (!(TapSum(*taps) < 0.5))
            return Outside(key, TapSum(*taps),
                           "of the summed tap magnitudes 0 .. 0.5 (the first tap is 1; a "
                           "larger sum makes the amplifier's memory unstable to invert)");
    }
    return {};
}

double PaModel::OffsetInBand(double f) const
{
    return std::clamp(f - p_.referenceFrequencyHz, -p_.bandHz / 2, p_.bandHz / 2);
}

double PaModel::GainDb(double f) const
{
    const double df = OffsetInBand(f);
    return p_.gainDb + p_.gainSlopeDb * df / 100e6 +
           p_.rippleDb * std::sin(2 * std::numbers::pi * df / p_.ripplePeriodHz);
}

double PaModel::PsatDbm(double f) const
{
    return p_.psatDbm + p_.psatSlopeDb * OffsetInBand(f) / 100e6;
}

double PaModel::OutputPower(double pin, double f) const
{
    const double p = p_.smoothness;
    const double u2p = std::pow(10.0, (pin + GainDb(f) - PsatDbm(f)) / 20.0 * 2.0 * p);
    return pin + GainDb(f) - 10.0 / p * std::log10(1.0 + u2p);
}

double PaModel::PhaseDeg(double pin, double f) const
{
    const double u2 = std::pow(10.0, (pin + GainDb(f) - PsatDbm(f)) / 10.0);
    return p_.phaseMaxDeg * p_.phaseBeta * u2 / (1.0 + p_.phaseBeta * u2);
}

std::vector<PaModel::Complex> PaModel::Amplify(const std::vector<Complex>& z, double f) const
{
    const double g = std::pow(10.0, GainDb(f) / 20);
    const double vsat = std::pow(10.0, PsatDbm(f) / 20);
    const double twoP = 2 * p_.smoothness;
    const double phiMax = p_.phaseMaxDeg * std::numbers::pi / 180;
    std::vector<Complex> v = Filtered(z, p_.memoryTaps);
    // The static curve first; the envelope memory then follows the output's
    // drive relative to saturation (at most 1), as bias and heat do.
    std::vector<double> drive(v.size(), 0.0);
    for (std::size_t n = 0; n < v.size(); ++n)
    {
        Complex& w = v[n];
        const double r = std::abs(w);
        if (r == 0)
            continue;
        const double s = g * r / vsat;
        const double amplitude = vsat * s / std::pow(1 + std::pow(s, twoP), 1 / twoP);
        const double phase = phiMax * p_.phaseBeta * s * s / (1 + p_.phaseBeta * s * s);
        drive[n] = amplitude * amplitude / (vsat * vsat);
        w = w / r * std::polar(amplitude, phase);
    }
    if (!p_.envelopeMemory.empty())
    {
        const std::vector<Complex> staticOut = v;
        for (std::size_t n = 0; n < v.size(); ++n)
        {
            Complex memory = 1;
            for (std::size_t m = 1; m <= p_.envelopeMemory.size() && m <= n; ++m)
                memory += p_.envelopeMemory[m - 1] * (drive[n - m] - drive[n]);
            v[n] = staticOut[n] * memory;
        }
    }
    return Filtered(v, p_.outputTaps);
}

} // namespace Tollmark::Varnock::Sim
