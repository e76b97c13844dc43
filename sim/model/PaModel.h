#pragma once
// The simulated device under test: one power amplifier, whose AM/AM curve is
// Rapp's model and whose AM/PM curve is Saleh's phase model, optionally
// linearised by the generator's predistortion (DpdModel.h). Every measured
// value of the simulator (traces, gain, compression points, ACLR, EVM,
// harmonics, channel powers) is derived from it, so they agree with each other.
//
//   u        = 10^((Pin + G - Psat) / 20)               drive relative to saturation
//   Pout     = Pin + G - (10 / p') * log10(1 + u^(2p'))  Rapp, smoothness p' = p / rA
//   phase    = rP * phiMax * b u^2 / (1 + b u^2)        Saleh, in degrees
//   Pin(xdB) = Psat - G + (10 / p') * log10(10^(x p' / 10) - 1)
//
// rA and rP are the residual AM/AM and AM/PM non-linearity left by the
// predistortion (1: none). A linearised amplifier keeps its small-signal gain
// and saturated power; its knee grows harder, so it compresses later, and its
// phase excursion shrinks.
//
// The operating point of a measurement is the generator's average level and
// the waveform's crest factor (peak = average + crest). Its backoff is taken
// on the signal's peak: b = Pin(1 dB, bare amplifier) - (peak - Cref), with
// Cref the reference crest factor, so a signal of the reference crest factor
// whose average sits at P1dB has b = 0, and a waveform with a lower crest
// factor drives fewer peaks into compression. With D = sqrt(0.7 rA^2 + 0.3 rP^2)
// the share of the distortion the predistortion leaves:
//
//   ACLR(pair k)  = A1 - 2 b - 12 k - 0.4 (upper side) + 20 log10(D)   dBc, clamped -80 .. -10
//   EVM           = sqrt(floor^2 + (w * E1 * 10^(-b/10) * D)^2)        %, w per demodulator
//   harmonic n    = H2 - 10 (n - 2) - (n - 1) b                         dBc, at most -5, above the
//   noise floor channel power = Pout(average input)
//
// Third-order products fall 2 dB per dB of backoff, alternates lie 12 dB
// lower per step, and the harmonics are generated outside the band the
// predistortion sees, so it leaves them as they are.

#include <vector>

namespace analyzer_sim
{

struct PaModelParams
{
    double gainDb = 28.0;        // small-signal gain G
    double psatDbm = 40.0;       // saturated output power Psat
    double smoothness = 2.0;     // Rapp smoothness p
    double phaseMaxDeg = 20.0;   // Saleh phase asymptote phiMax
    double phaseBeta = 1.0;      // Saleh phase coefficient b
    double crestFactorDb = 8.0;  // reference crest factor Cref, and that of an unknown waveform
    double aclrAt1dbDbc = -20.0; // A1: adjacent-channel ratio at backoff 0
    double evmAt1dbPct = 12.0;   // E1: EVM at backoff 0
    double evmFloorPct = 0.3;    // EVM of the analyzer itself
    double harmonic2Dbc = -30.0; // H2: 2nd harmonic at backoff 0; each further order 10 dB lower
    double noiseFloorDbm = -90.0;
};

// What the predistortion leaves of the amplifier's non-linearity (1: all of it).
struct Linearisation
{
    double amam = 1.0;
    double ampm = 1.0;
    bool operator==(const Linearisation&) const = default;
};

// The signal driving the amplifier during a measurement.
struct Drive
{
    double averageDbm = -10.0; // the generator's level
    double crestDb = 8.0;      // the waveform's peak-to-average ratio
    double rangeDb = 30.0;     // the modelling range below the peak the traces cover
    double peakDbm() const { return averageDbm + crestDb; }
};

class PaModel
{
public:
    explicit PaModel(PaModelParams params = {}) : p_(params) {}

    const PaModelParams& params() const { return p_; }

    double outputPower(double pinDbm, const Linearisation& lin = {}) const; // dBm
    double phase(double pinDbm, const Linearisation& lin = {}) const;       // degrees
    double gain(double pinDbm, const Linearisation& lin = {}) const
    {
        return outputPower(pinDbm, lin) - pinDbm;
    }
    // Pin where the gain has dropped by x dB.
    double compressionInput(double xDb, const Linearisation& lin = {}) const;

    // The traces: the input swept from peak - range to peak; the compression
    // points outside that sweep have no result (NaN).
    std::vector<double> sweepInput(const Drive& d, int points) const;
    double compressionResult(const Drive& d, double xDb, const Linearisation& lin) const;

    double backoffDb(const Drive& d) const;
    double channelPowerDbm(const Drive& d, const Linearisation& lin) const;
    // Leakage ratio of channel pair k (0: adjacent, 1: first alternate, ...), lower or upper side.
    double aclrDbc(const Drive& d, const Linearisation& lin, int pair, bool upper) const;
    // EVM as a demodulator of weight w sees it.
    double evmPercent(const Drive& d, const Linearisation& lin, double weight = 1.0) const;
    double harmonicDbm(const Drive& d, const Linearisation& lin, int order) const;

    static double distortionShare(const Linearisation& lin);

private:
    PaModelParams p_;
};

} // namespace analyzer_sim
