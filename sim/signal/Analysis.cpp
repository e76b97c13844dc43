// The measurements on a capture: Welch spectrum, channel powers, EVM, the
// AM/AM and AM/PM traces and their compression points.

#include "sim/signal/Analysis.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Tollmark::Varnock::Sim::Signal
{
namespace
{
// Turns a finished capture into the figures an analyzer would show, without changing the capture.
// Power goes through WelchSpectrum, whose bins ChannelPowerDbm then sums for a channel; gain and
// phase go through AmAmAmPm, whose traces SmallSignalGainDb and CompressionPoint read instead of
// the samples. EVM and harmonics work straight from the samples, and the odd harmonics share the
// LeastSquares fit with the traces. Samples are amplitudes in sqrt(mW), so std::norm gives mW
// directly. The lead samples stay out of the sums, and NaN stands for a figure the data cannot
// give.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxSegment = 4096;
// Caps the rows of the trace fit and of the harmonic sums, so their cost stops growing with the
// capture length.
constexpr std::size_t kTraceFitSamples = 16384;
constexpr int kTraceOrder = 8;
constexpr double kRollOff = 0.22;

// The upper half of the bins stands for negative frequencies. For n = 8, k = 3 gives +3 fs/8 and k
// = 4 gives -4 fs/8; for n = 5, k = 2 is still positive and k = 3 is -2 fs/5.
double SignedBinHz(std::size_t k, std::size_t n, double fs)
{
    const double signedK =
        k < (n + 1) / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n);
    return signedK * fs / static_cast<double>(n);
}

// Weights bin powers, so this is the square of the root-raised-cosine amplitude response and needs
// no square root. With roll-off 0.22 it is 1 up to 0.39 of the symbol rate, 0.5 at 0.5 and 0 from
// 0.61 on.
double RrcPower(double f, double symbolRate)
{
    const double a = std::fabs(f) / symbolRate;
    const double lo = (1 - kRollOff) / 2, hi = (1 + kRollOff) / 2;
    if (a <= lo)
        return 1;
    if (a >= hi)
        return 0;
    return 0.5 * (1 + std::cos(std::numbers::pi / kRollOff * (a - lo)));
}

// The samples after the lead, kept to the occupied band.
Samples InBand(const Capture& c, const Samples& v)
{
    // Index 0 of the result is sample kLead of the capture. The band is cut on the whole block at
    // once, so the filter is circular and its two ends run into each other.
    Samples out(v.begin() + static_cast<std::ptrdiff_t>(Capture::kLead), v.end());
    Fft(out);
    for (std::size_t k = 0; k < out.size(); ++k)
        if (std::fabs(SignedBinHz(k, out.size(), c.stimulus->sampleRateHz)) >
            c.stimulus->occupiedHz / 2)
            out[k] = 0;
    Ifft(out);
    return out;
}

double OfdmEvm(const Capture& c)
{
    const Stimulus& s = *c.stimulus;
    const auto n = static_cast<std::size_t>(s.fftSize);
    const std::size_t bins = s.usedBins.size();
    std::vector<Samples> xs, ys;
    // These starts already count the lead and the cyclic prefix, so nothing is added to them here.
    for (std::size_t start : c.symbolFftStart)
    {
        Samples x(c.x.begin() + static_cast<std::ptrdiff_t>(start),
                  c.x.begin() + static_cast<std::ptrdiff_t>(start + n));
        Samples y(c.y.begin() + static_cast<std::ptrdiff_t>(start),
                  c.y.begin() + static_cast<std::ptrdiff_t>(start + n));
        Fft(x);
        Fft(y);
        Samples xu(bins), yu(bins);
        for (std::size_t b = 0; b < bins; ++b)
        {
            xu[b] = x[static_cast<std::size_t>(s.usedBins[b])];
            yu[b] = y[static_cast<std::size_t>(s.usedBins[b])];
        }
        xs.push_back(std::move(xu));
        ys.push_back(std::move(yu));
    }
    double error = 0, reference = 0;
    for (std::size_t b = 0; b < bins; ++b)
    {
        // The gain is the least-squares one, sum(y x*) / sum |x|^2 over the symbols. A fixed
        // response per subcarrier is thereby taken out, and only what varies around it counts as
        // error.
        Complex cross = 0;
        double power = 0;
        for (std::size_t k = 0; k < xs.size(); ++k)
        {
            cross += ys[k][b] * std::conj(xs[k][b]);
            power += std::norm(xs[k][b]);
        }
        // A subcarrier without stimulus power gets gain 0: its output then counts wholly as error
        // and adds nothing to the reference.
        const Complex h = power > 0 ? cross / power : Complex{};
        for (std::size_t k = 0; k < xs.size(); ++k)
        {
            error += std::norm(ys[k][b] - h * xs[k][b]);
            reference += std::norm(h * xs[k][b]);
        }
    }
    return reference > 0 ? 100 * std::sqrt(error / reference) : kNaN;
}

double SingleCarrierEvm(const Capture& c)
{
    const Samples x = InBand(c, c.x);
    const Samples y = InBand(c, c.y);
    const auto n = static_cast<std::ptrdiff_t>(x.size());
    constexpr std::ptrdiff_t kMaxDelay = 4;
    std::ptrdiff_t delay = 0;
    // Below any magnitude, so the first delay is taken even when its correlation is 0.
    double best = -1;
    for (std::ptrdiff_t d = -kMaxDelay; d <= kMaxDelay; ++d)
    {
        Complex cross = 0;
        // Leaving kMaxDelay samples out at both ends keeps i + d inside y for each delay tried,
        // and has every delay summed over the same x samples, so the magnitudes compare fairly.
        // The magnitude is used because the phase of the gain is not known yet.
        for (std::ptrdiff_t i = kMaxDelay; i < n - kMaxDelay; ++i)
            cross += y[static_cast<std::size_t>(i + d)] * std::conj(x[static_cast<std::size_t>(i)]);
        if (std::abs(cross) > best)
        {
            best = std::abs(cross);
            delay = d;
        }
    }
    Complex cross = 0;
    double power = 0;
    for (std::ptrdiff_t i = kMaxDelay; i < n - kMaxDelay; ++i)
    {
        cross += y[static_cast<std::size_t>(i + delay)] * std::conj(x[static_cast<std::size_t>(i)]);
        power += std::norm(x[static_cast<std::size_t>(i)]);
    }
    const Complex g = cross / power;
    double error = 0;
    for (std::ptrdiff_t i = kMaxDelay; i < n - kMaxDelay; ++i)
        error +=
            std::norm(y[static_cast<std::size_t>(i + delay)] - g * x[static_cast<std::size_t>(i)]);
    return 100 * std::sqrt(error / (std::norm(g) * power));
}

// Least squares of target on the columns, complex; Tikhonov-regularised a little.
Eigen::VectorXcd LeastSquares(const Eigen::MatrixXcd& a, const Eigen::VectorXcd& b)
{
    Eigen::MatrixXcd normal = a.adjoint() * a;
    const double diagonal = normal.diagonal().real().mean();
    // The added amount follows the mean diagonal, so it has the same relative effect at any signal
    // level.
    normal.diagonal().array() += 1e-9 * diagonal;
    return normal.ldlt().solve(a.adjoint() * b);
}

// Spreads at most the given number of indices evenly over [from, to), rising and without
// duplicates; to must not be below from. Ten indices with a limit of 4 give 0, 2, 5, 7; a range
// within the limit is returned whole.
std::vector<std::size_t> SpreadRows(std::size_t from, std::size_t to, std::size_t most)
{
    std::vector<std::size_t> rows;
    const std::size_t count = std::min(most, to - from);
    for (std::size_t k = 0; k < count; ++k)
        rows.push_back(from + k * (to - from) / count);
    return rows;
}

long long Binomial(int n, int k)
{
    long long out = 1;
    for (int i = 1; i <= k; ++i)
        out = out * (n - k + i) / i;
    return out;
}
} // namespace

double Spectrum::BinHz(std::size_t k) const
{
    return SignedBinHz(k, binPower.size(), sampleRateHz);
}

Spectrum WelchSpectrum(const Capture& c)
{
    const std::size_t n = c.y.size() - Capture::kLead;
    std::size_t segment = kMaxSegment;
    // Halves until four segment lengths fit or 64 is reached, trading resolution for averaging.
    // 10000 samples give segments of 2048, and with the half overlap 8 of them.
    while (segment > 64 && segment * 4 > n)
        segment /= 2;
    std::vector<double> window(segment);
    double windowPower = 0;
    for (std::size_t i = 0; i < segment; ++i)
    {
        const double t =
            2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(segment);
        window[i] =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        windowPower += window[i] * window[i];
    }
    Spectrum s;
    s.sampleRateHz = c.stimulus->sampleRateHz;
    s.binPower.assign(segment, 0.0);
    std::size_t segments = 0;
    Samples buffer(segment);
    for (std::size_t start = Capture::kLead; start + segment <= c.y.size(); start += segment / 2)
    {
        for (std::size_t i = 0; i < segment; ++i)
            buffer[i] = c.y[start + i] * window[i];
        Fft(buffer);
        for (std::size_t k = 0; k < segment; ++k)
            s.binPower[k] += std::norm(buffer[k]);
        ++segments;
    }
    // The unnormalised transform makes the bins of a segment add up to segment times its windowed
    // energy. Dividing by segment * windowPower and by the number of segments makes the sum over
    // the bins the mean power in mW.
    const double scale =
        1.0 / (static_cast<double>(segments) * static_cast<double>(segment) * windowPower);
    for (double& p : s.binPower)
        p *= scale;
    return s;
}

double ChannelPowerDbm(const Spectrum& s, const ChannelBand& ch)
{
    double sum = 0;
    for (std::size_t k = 0; k < s.binPower.size(); ++k)
    {
        const double f = s.BinHz(k) - ch.offsetHz;
        // With the filter on, bandwidthHz acts as the symbol rate, so bins count out to 0.61 of it
        // on either side instead of 0.5.
        if (ch.rrcFilter)
            sum += s.binPower[k] * RrcPower(f, ch.bandwidthHz);
        else if (std::fabs(f) <= ch.bandwidthHz / 2)
            sum += s.binPower[k];
    }
    // An empty channel reads -300 dBm instead of minus infinity.
    return 10 * std::log10(std::max(sum, 1e-30));
}

double EvmPercent(const Capture& c)
{
    return c.stimulus->kind == SignalKind::Cdma ? SingleCarrierEvm(c) : OfdmEvm(c);
}

Traces AmAmAmPm(const Capture& c, const std::vector<double>& sweep)
{
    Traces t;
    if (sweep.empty())
        return t;
    // Amplitudes are divided by the peak so that powers up to the eighth stay within 0 .. 1 and
    // the fit stays well scaled. gainAt must divide by the same peak.
    double peak = 0;
    for (std::size_t i = Capture::kLead; i < c.x.size(); ++i)
        peak = std::max(peak, std::abs(c.x[i]));
    // dBm to an amplitude in sqrt(mW), hence 20: -20 dBm is 0.1. The first sweep entry is taken as
    // the lowest level.
    const double lowest = std::pow(10.0, sweep.front() / 20);
    std::vector<std::size_t> inSweep;
    for (std::size_t i = Capture::kLead; i < c.x.size(); ++i)
        if (std::abs(c.x[i]) >= lowest)
            inSweep.push_back(i);
    // Fewer than 36 samples, four per coefficient, give empty traces, which the gain and
    // compression figures turn into NaN.
    if (inSweep.size() < 4 * (kTraceOrder + 1))
        return t;
    const std::vector<std::size_t> picks = SpreadRows(0, inSweep.size(), kTraceFitSamples);
    Eigen::MatrixXcd a(static_cast<Eigen::Index>(picks.size()), kTraceOrder + 1);
    Eigen::VectorXcd b(static_cast<Eigen::Index>(picks.size()));
    for (std::size_t row = 0; row < picks.size(); ++row)
    {
        const std::size_t i = inSweep[picks[row]];
        const double r = std::abs(c.x[i]) / peak;
        double rk = 1;
        // Column k is x r^k, so the unknowns are the coefficients of the gain y/x, found without
        // dividing by small inputs.
        for (int k = 0; k <= kTraceOrder; ++k, rk *= r)
            a(static_cast<Eigen::Index>(row), k) = c.x[i] * rk;
        b(static_cast<Eigen::Index>(row)) = c.y[i];
    }
    const Eigen::VectorXcd coeff = LeastSquares(a, b);
    auto gainAt = [&](double pinDbm)
    {
        const double r = std::pow(10.0, pinDbm / 20) / peak;
        Complex g = 0, rk = 1;
        for (int k = 0; k <= kTraceOrder; ++k, rk *= r)
            g += coeff(k) * rk;
        return g;
    };
    const double phase0 = std::arg(gainAt(sweep.front()));
    for (double pin : sweep)
    {
        const Complex g = gainAt(pin);
        t.pin.push_back(static_cast<float>(pin));
        t.pout.push_back(static_cast<float>(pin + 20 * std::log10(std::abs(g))));
        double phase = (std::arg(g) - phase0) * 180 / std::numbers::pi;
        // The difference of two args can pass half a turn: 170 - (-170) = 340 degrees becomes -20.
        phase = std::remainder(phase, 360.0);
        t.phase.push_back(static_cast<float>(phase));
    }
    return t;
}

double SmallSignalGainDb(const Traces& t)
{
    return t.pin.empty() ? kNaN : static_cast<double>(t.pout.front()) - t.pin.front();
}

double CompressionPoint(const Traces& t, double x)
{
    const double gain = SmallSignalGainDb(t);
    for (std::size_t i = 1; i < t.pin.size(); ++i)
    {
        // d0 and d1 say how far the gain drop exceeds x at two neighbouring points. For x = 1,
        // drops of 0.8 at -2 dBm and 1.3 at -1 dBm give -0.2 and 0.3, hence -2 + 0.2 / 0.5 = -1.6
        // dBm. The sign test also keeps d1 - d0 above zero.
        const double d0 = gain - (static_cast<double>(t.pout[i - 1]) - t.pin[i - 1]) - x;
        const double d1 = gain - (static_cast<double>(t.pout[i]) - t.pin[i]) - x;
        if (d0 < 0 && d1 >= 0)
            return t.pin[i - 1] +
                   (static_cast<double>(t.pin[i]) - t.pin[i - 1]) * (-d0) / (d1 - d0);
    }
    return kNaN;
}

double HarmonicDbm(const Capture& c, const PaModelParams& p, int order)
{
    const std::size_t from = Capture::kLead, to = c.y.size();
    const std::vector<std::size_t> rows = SpreadRows(from, to, kTraceFitSamples);
    double power = 0;
    if (order % 2 == 0)
    {
        // The even terms: h_n = y^n / Voip2^(n - 1).
        const double ip2 = std::pow(10.0, p.oip2Dbm / 10);
        // In mW this is |y|^(2n) / ip2^(n - 1). A steady 30 dBm output with an OIP2 of 40 dBm
        // gives 10^6 / 10^4 = 100 mW, or 20 dBm, at order 2.
        for (std::size_t i : rows)
            power += std::pow(std::norm(c.y[i]), order) / std::pow(ip2, order - 1);
    }
    else
    {
        // The odd terms of the envelope: y ~ sum a_k z |z|^(k-1), k = 1, 3, .. 9;
        // the n-th harmonic's envelope is a_n z^n / C(n, (n-1)/2).
        constexpr int kHighest = 9;
        double peak = 0;
        for (std::size_t i : rows)
            peak = std::max(peak, std::abs(c.z[i]));
        Eigen::MatrixXcd a(static_cast<Eigen::Index>(rows.size()), (kHighest + 1) / 2);
        Eigen::VectorXcd b(static_cast<Eigen::Index>(rows.size()));
        for (std::size_t row = 0; row < rows.size(); ++row)
        {
            const Complex z = c.z[rows[row]];
            const double r = std::abs(z) / peak;
            // k / 2 in whole numbers maps the orders 1, 3, 5, 7, 9 to columns 0 .. 4; coeff(n / 2)
            // below relies on the same mapping.
            for (int k = 1; k <= kHighest; k += 2)
                a(static_cast<Eigen::Index>(row), k / 2) = z * std::pow(r, k - 1);
            b(static_cast<Eigen::Index>(row)) = c.y[rows[row]];
        }
        const Eigen::VectorXcd coeff = LeastSquares(a, b);
        const int n = std::min(order, kHighest);
        const double weight =
            std::norm(coeff(n / 2)) / std::pow(static_cast<double>(Binomial(n, (n - 1) / 2)), 2);
        // The coefficients belong to amplitudes divided by the peak, so the same division is
        // needed here: |z (|z|/peak)^(n-1)|^2.
        for (std::size_t i : rows)
            power += weight * std::norm(c.z[i]) * std::pow(std::abs(c.z[i]) / peak, 2 * (n - 1));
        // Orders above the fitted ones: 10 dB less per further odd order.
        power *= std::pow(10.0, -(order - n) / 2.0);
    }
    power /= static_cast<double>(rows.size());
    return 10 * std::log10(std::max(power, 1e-30)) - p.harmonicLossDb;
}

} // namespace Tollmark::Varnock::Sim::Signal
