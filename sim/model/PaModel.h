#pragma once
// The simulated device under test: one power amplifier in complex baseband,
// a static curve between two short linear filters (Wiener-Hammerstein), whose
// gain and saturation drift over the carrier frequency. Every figure the
// simulator answers is measured on a signal that went through it.
//
//   w(n)  = (z(n) + sum_m a_m z(n - m)) / (1 + sum_m a_m)     input filter (memory)
//   s     = g |w| / Vsat,  g = 10^(G(f)/20), Vsat = 10^(Psat(f)/20)  (sqrt mW)
//   |v|   = Vsat s / (1 + s^(2p))^(1/(2p))                    Rapp AM/AM
//   arg v = arg w + phiMax b s^2 / (1 + b s^2)               Saleh AM/PM
//   v(n) *= 1 + sum_m e_m (d(n - m) - d(n)),  d = |v|^2 / Vsat^2   envelope memory
//   y(n)  = (v(n) + sum_m c_m v(n - m)) / (1 + sum_m c_m)     output filter
//   G(f)    = G + slope d / 100 MHz + ripple sin(2 pi d / period)
//   Psat(f) = Psat + psatSlope d / 100 MHz,   d = f - f0 within the band f0 +- band / 2,
//             outside it the band edge's d
//
// The input filter's memory makes the lower and upper adjacent channels
// differ and is what a predistorter without memory cannot undo; the output
// filter only shapes the spectrum. The envelope memory couples a sample to
// the drive of earlier ones, a term the predistorter's memory polynomial
// does not hold: it sets the floor of what the predistortion reaches. Both are normalised to a gain
// of 1 at the carrier, so G stays the small-signal gain.
//
// Harmonics (at n f0 of the real passband signal): the odd ones from the odd
// terms of the envelope's AM/AM at the operating point (a polynomial of
// orders 1, 3, 5, 7 fitted to the capture), the even ones from a second-order
// intercept OIP2 (h_n = y^n / Voip2^(n-1)), each behind the output network's
// fixed loss per harmonic.

#include <complex>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Sim
{

enum class DpdLearning
{
    Indirect, // fit the amplifier's post-inverse from its output to its input
    Direct,   // fit the correction of the predistorter from the input to the error
};

struct PaModelParams
{
    double gainDb = 28.0;      // small-signal gain G
    double psatDbm = 40.0;     // saturated output power Psat
    double smoothness = 3.0;   // Rapp smoothness p
    double phaseMaxDeg = 10.0; // Saleh phase asymptote phiMax
    double phaseBeta = 1.0;    // Saleh phase coefficient b
    // Crest-factor target of a waveform of no known family.
    double crestFactorDb = 7.5;
    // Taps after the first (which is 1) of the input and output filters.
    std::vector<std::complex<double>> memoryTaps{
        {0.10, 0.06}, {-0.03, 0.02}, {0, 0}, {0.06, 0.02}, {0.04, -0.02}};
    std::vector<std::complex<double>> outputTaps{{0.04, -0.03}};
    // Envelope memory (bias and thermal lag): the gain of sample n moves with
    // the output drive |v|^2 / Vsat^2 of sample n - m against its own, by e_m.
    std::vector<std::complex<double>> envelopeMemory{{0.0, 0.0}, {0.17, 0.01}};
    double referenceFrequencyHz = 1950e6; // f0
    double bandHz = 600e6;                // where the slopes hold
    double gainSlopeDb = -0.6;            // per 100 MHz
    double psatSlopeDb = -0.3;            // per 100 MHz
    double rippleDb = 0.05;
    double ripplePeriodHz = 150e6;
    double oip2Dbm = 62.0;           // second-order intercept at the output
    double harmonicLossDb = 20.0;    // output network's loss at each harmonic
    double noiseFloorDbmHz = -150.0; // analyzer's displayed average noise, referred to the output
    double evmFloorPct = 0.3;        // in-band error of generator and analyzer
    double captureMs = 1.0;          // one acquisition
    int dpdMemoryDepth = 3;          // taps of the predistorter's memory polynomial
    DpdLearning dpdLearning = DpdLearning::Indirect;
    double regularisation = 1e-6; // of the least squares, relative to the mean diagonal
};

// The value ranges the configuration file is checked against; a value
// outside names its key and range (empty: valid).
std::string CheckModelParams(const PaModelParams& p);

class PaModel
{
public:
    using Complex = std::complex<double>;
    explicit PaModel(PaModelParams params = {}) : p_(std::move(params)) {}

    const PaModelParams& Params() const { return p_; }

    double GainDb(double carrierHz) const;
    double PsatDbm(double carrierHz) const;
    // The static curve alone (no memory), for a steady input power.
    double OutputPower(double pinDbm, double carrierHz) const;
    double PhaseDeg(double pinDbm, double carrierHz) const;

    // The amplifier's output for the input z (samples in sqrt(mW)); the
    // filters start from rest, so a caller leads with a few samples of history.
    std::vector<Complex> Amplify(const std::vector<Complex>& z, double carrierHz) const;

private:
    double OffsetInBand(double carrierHz) const;
    PaModelParams p_;
};

} // namespace Tollmark::Varnock::Sim
