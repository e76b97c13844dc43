#pragma once
// The simulated device under test: one power amplifier, whose AM/AM curve is
// Rapp's model and whose AM/PM curve is Saleh's phase model. Every measured
// value of the simulator (traces, gain, compression points, ACLR, EVM,
// harmonics) is derived from it, so they agree with each other.
//
//   u        = 10^((Pin + G - Psat) / 20)            drive relative to saturation
//   Pout     = Pin + G - (10 / p) * log10(1 + u^(2p)) Rapp, smoothness p
//   phase    = phiMax * b u^2 / (1 + b u^2)          Saleh, in degrees
//   Pin(xdB) = Psat - G + (10 / p) * log10(10^(x p / 10) - 1)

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
    double crestFactorDb = 8.0;  // peak-to-average ratio of the test signal
    double aclrAt1dbDbc = -20.0; // adjacent-channel ratio when the average input sits at P1dB
    double evmAt1dbPct = 12.0;   // EVM when the average input sits at P1dB
    double evmFloorPct = 0.3;    // EVM of the analyzer itself
    double harmonic2Dbc =
        -30.0; // 2nd harmonic, average input at P1dB; each further order 10 dB lower
    double noiseFloorDbm = -90.0;
};

class PaModel
{
public:
    explicit PaModel(PaModelParams params = {}) : p_(params) {}

    const PaModelParams& params() const { return p_; }

    double outputPower(double pinDbm) const; // dBm
    double phase(double pinDbm) const;       // degrees
    double gain(double pinDbm) const { return outputPower(pinDbm) - pinDbm; }
    double compressionInput(double xDb) const; // Pin where the gain has dropped by x dB

    // Measurement over an input sweep from peak - range to peak (the DPD
    // modelling range): the compression points outside it have no result.
    struct Sweep
    {
        double peakDbm;
        double rangeDb;
    };
    std::vector<double> sweepInput(const Sweep& s, int points) const;
    double compressionResult(const Sweep& s, double xDb) const; // NaN when outside the sweep

    // Backoff of the signal's average input power (peak minus crest factor)
    // from the 1 dB compression point, in dB (positive: below it).
    double backoffDb(double peakDbm) const;
    double channelPowerDbm(double peakDbm) const; // average output power
    // Leakage ratio of channel pair k (0: adjacent, 1: first alternate, ...), lower or upper side.
    double aclrDbc(double peakDbm, int pair, bool upper) const;
    double evmPercent(double peakDbm) const;
    double harmonicDbm(double peakDbm, int order) const;

private:
    PaModelParams p_;
};

} // namespace analyzer_sim
