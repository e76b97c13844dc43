#pragma once
// The generator's digital predistortion: a memory polynomial whose basis the
// configured orders select, fitted by regularised least squares on one
// capture of the amplifier's input and output.
//
//   z(n) = S sum_m [ sum_{k in AM/AM} a_km u(n-m) |u(n-m)|^(k-1)
//                  + j sum_{k in AM/PM} b_km u(n-m) |u(n-m)|^k ],   u = x / S
//
// with real a and b, m = 0 .. depth - 1 and S the capture's peak amplitude.
// The AM/AM terms form the real part of the complex gain (order 1, the
// linear term, always belongs to it), the AM/PM terms its imaginary part, so
// the AM/AM orders "5-9" leave out the terms 2 .. 4 that "1-9" has, and the
// AM/PM order 0 is a constant phase.
//
// Target gain G: the gain of the capture's peaks (its top 0.1 % of input
// samples), moved towards the average gain by the trade-off T %:
//   |G| dB = Gpeak + T / 100 (Gaverage - Gpeak),  arg G = the average phase
// At 0 % the linearised amplifier has the peaks' gain, so nothing must rise
// above what the amplifier reaches; a higher trade-off keeps more gain (less
// back-off) and leaves the peaks compressed (less linear).
//
// Indirect learning fits the post-inverse z ~ P(y / G) and uses it as the
// predistorter; direct learning fits the correction dP(x) ~ x - y / G and
// adds 0.6 of it to the predistorter in use. The model range R takes only the
// samples whose level lies within R dB of the peak into the fit. The normal
// equations get lambda times their mean diagonal added (Tikhonov), so a
// narrow range or high orders stay solvable. Above the highest level it was
// fitted on, the predistorter keeps the gain of that level (a polynomial is
// not trusted outside its data), and its output is limited to twice the
// input's peak amplitude (the generator's headroom).

#include "sim/model/PaModel.h"
#include "sim/signal/Fft.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Sim
{

struct DpdFit
{
    std::string amamOrder = "1-9";
    std::string ampmOrder = "0-7";
    double rangeDb = 30.0;
    double tradeoffPct = 0.0;
    int memoryDepth = 3;
    DpdLearning learning = DpdLearning::Indirect;
    double regularisation = 1e-6;
};

class Predistorter
{
public:
    static constexpr int kMaxOrder = 19;

    // The lowest and highest order of an order text "N" or "A-B" (A <= B <=
    // 19); nullopt when it is none.
    static std::optional<std::pair<int, int>> ParseOrder(const std::string& order);

    bool Identity() const { return coefficients_.empty(); }
    double TargetGainDb() const { return targetGainDb_; }
    const std::vector<double>& Coefficients() const { return coefficients_; }

    // x leads with depth - 1 samples of history; the result has x's length.
    Signal::Samples Apply(const Signal::Samples& x) const;

    // A new predistorter from a capture: the stimulus x, the amplifier's
    // input z (the current predistorter's output) and its output y.
    Predistorter Fitted(const Signal::Samples& x, const Signal::Samples& z,
                        const Signal::Samples& y, const DpdFit& fit) const;

private:
    struct Term
    {
        int power;
        bool imaginary;
        int lag;
    };
    static std::vector<Term> Basis(const DpdFit& fit);

    std::vector<Term> terms_;
    std::vector<double> coefficients_;
    double scale_ = 1;
    double limit_ = 0;
    double fittedLevel_ = 0; // the highest input level of the fit
    double targetGainDb_ = 0;
};

} // namespace Tollmark::Varnock::Sim
