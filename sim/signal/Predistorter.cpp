// The memory polynomial applied, and fitted by least squares (indirect or
// direct learning) on a capture.

#include "sim/signal/Predistorter.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tollmark::Varnock::Sim
{
namespace
{
using Signal::Complex;
using Signal::Samples;

// Enough equations for every basis the orders allow, and a fit in a few ms.
constexpr std::size_t kFitSamples = 8192;
// The share of the strongest stimulus samples that defines the peak gain: about 10 of 10000.
constexpr double kPeakShare = 0.001;
// The share of samples with the weakest amplifier drive from which the small-signal gain is read.
constexpr double kSmallSignalShare = 0.3;
// At zero trade-off the target gain lies no more than this below the small-signal gain, even when
// the peaks are compressed further.
constexpr double kMaxBackoffDb = 4.0;
// Part of the fitted correction applied per direct-learning round. If each fit caught the whole
// error, 0.4 of it would be left after one round and 0.16 after two.
constexpr double kDirectStep = 0.6;
constexpr double kHeadroom = 2.0;

// from must not exceed the size, as the unsigned difference would wrap; Fitted checks the length
// before it calls this.
double MeanPower(const Samples& s, std::size_t from)
{
    double sum = 0;
    for (std::size_t i = from; i < s.size(); ++i)
        sum += std::norm(s[i]);
    return sum / static_cast<double>(std::max<std::size_t>(s.size() - from, 1));
}

// |u|^power, without pow for the low powers that dominate the work.
double MagnitudePower(double r, int power)
{
    double out = 1;
    for (int i = 0; i < power; ++i)
        out *= r;
    return out;
}

// The target gain of a capture (see the header).
Complex TargetGain(const Samples& x, const Samples& z, const Samples& y, std::size_t from,
                   double tradeoffPct)
{
    // cross / power is the least-squares gain from x to y. Only its phase goes into the result;
    // the magnitude comes from the peak and small-signal gains below.
    Complex cross = 0;
    double power = 0;
    std::vector<double> levels, drives;
    levels.reserve(x.size() - from);
    drives.reserve(x.size() - from);
    for (std::size_t i = from; i < x.size(); ++i)
    {
        cross += y[i] * std::conj(x[i]);
        power += std::norm(x[i]);
        levels.push_back(std::norm(x[i]));
        drives.push_back(std::norm(z[i]));
    }
    const Complex average = power > 0 ? cross / power : Complex{1};
    // nth_element puts the threshold level in its place but reorders the rest, so levels and
    // drives no longer match the sample order and the loop below goes back to x, z and y.
    auto top = levels.begin() +
               static_cast<std::ptrdiff_t>(static_cast<double>(levels.size()) * (1 - kPeakShare));
    std::nth_element(levels.begin(), top, levels.end());
    auto low = drives.begin() +
               static_cast<std::ptrdiff_t>(static_cast<double>(drives.size()) * kSmallSignalShare);
    std::nth_element(drives.begin(), low, drives.end());
    // The peak gain is taken from x to y, so it includes the predistorter in use, while the
    // small-signal gain is taken from z to y and is the amplifier's own. Both comparisons include
    // the threshold, so neither group is empty.
    double topIn = 0, topOut = 0, lowIn = 0, lowOut = 0;
    for (std::size_t i = from; i < x.size(); ++i)
    {
        if (std::norm(x[i]) >= *top)
        {
            topIn += std::norm(x[i]);
            topOut += std::norm(y[i]);
        }
        if (std::norm(z[i]) <= *low)
        {
            lowIn += std::norm(z[i]);
            lowOut += std::norm(y[i]);
        }
    }
    const double peakDb = topIn > 0 ? 10 * std::log10(topOut / topIn) : 0;
    const double smallSignalDb = lowIn > 0 ? 10 * std::log10(lowOut / lowIn) : peakDb;
    // With a peak gain of 24 dB and a small-signal gain of 30 dB the start is max(24, 26) = 26 dB;
    // a trade-off of 50 % then moves it halfway to 30, to 28 dB.
    const double linearisable = std::max(peakDb, smallSignalDb - kMaxBackoffDb);
    const double gainDb =
        linearisable + std::clamp(tradeoffPct, 0.0, 100.0) / 100 * (smallSignalDb - linearisable);
    return std::polar(std::pow(10.0, gainDb / 20), std::arg(average));
}
} // namespace

std::optional<std::pair<int, int>> Predistorter::ParseOrder(const std::string& order)
{
    int a = -1, b = -1;
    char dash = 0, extra = 0;
    // The count of conversions tells the forms apart: "7" gives 1 and "5-9" gives 3, while
    // trailing characters, as in "7x" or "5-9x", give 2 or 4 and are refused.
    const int n = std::sscanf(order.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    // The digit check refuses what %d would accept by itself, such as a sign or leading blanks.
    if (n == 1 && order.find_first_not_of("0123456789") == std::string::npos && a <= kMaxOrder)
        return std::pair{a, a};
    if (n == 3 && dash == '-' && a >= 0 && a <= b && b <= kMaxOrder)
        return std::pair{a, b};
    return std::nullopt;
}

std::vector<Predistorter::Term> Predistorter::Basis(const DpdFit& fit)
{
    // An unreadable AM/AM order leaves just the linear term, an unreadable AM/PM order no phase
    // terms at all.
    const auto amam = ParseOrder(fit.amamOrder).value_or(std::pair{1, 1});
    const auto ampm = ParseOrder(fit.ampmOrder);
    std::vector<Term> terms;
    for (int m = 0; m < std::max(fit.memoryDepth, 1); ++m)
    {
        // The linear term comes first at each lag, and the loop starts at order 2 so as not to
        // repeat it; two equal columns would make the fit ambiguous. Order k is power k - 1 for
        // AM/AM but power k for AM/PM. "5-9" and "0-7" give 1 + 5 + 8 = 14 terms per lag, 42 at
        // depth 3. Coefficients are matched to terms by this order.
        terms.push_back({0, false, m});
        for (int k = std::max(amam.first, 2); k <= amam.second; ++k)
            terms.push_back({k - 1, false, m});
        if (ampm)
            for (int k = ampm->first; k <= ampm->second; ++k)
                terms.push_back({k, true, m});
    }
    return terms;
}

Samples Predistorter::Apply(const Samples& x) const
{
    if (Identity())
        return x;
    int maxPower = 0, maxLag = 0;
    for (const Term& t : terms_)
    {
        maxPower = std::max(maxPower, t.power);
        maxLag = std::max(maxLag, t.lag);
    }
    // Per lag, the real and imaginary coefficient of each power of |u|.
    const auto powers = static_cast<std::size_t>(maxPower + 1);
    // One row of powers per lag, at lag * powers + power. Powers the basis leaves out stay 0, so
    // Horner's rule can run over the full row.
    std::vector<double> re(powers * static_cast<std::size_t>(maxLag + 1), 0.0);
    std::vector<double> im(re.size(), 0.0);
    for (std::size_t j = 0; j < terms_.size(); ++j)
    {
        const Term& t = terms_[j];
        (t.imaginary
             ? im
             : re)[static_cast<std::size_t>(t.lag) * powers + static_cast<std::size_t>(t.power)] +=
            coefficients_[j];
    }
    // sum_p c_p r^p for each sample and lag: Horner's rule on both parts.
    std::vector<Complex> gain(x.size() * static_cast<std::size_t>(maxLag + 1));
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // Beyond the levels it was fitted on the polynomial is not trusted:
        // there the gain of the highest fitted level holds.
        const double r = std::min(std::abs(x[n]), fittedLevel_) / scale_;
        for (int m = 0; m <= maxLag; ++m)
        {
            const std::size_t base = static_cast<std::size_t>(m) * powers;
            double a = 0, b = 0;
            for (std::size_t k = powers; k-- > 0;)
            {
                a = a * r + re[base + k];
                b = b * r + im[base + k];
            }
            gain[n * static_cast<std::size_t>(maxLag + 1) + static_cast<std::size_t>(m)] = {a, b};
        }
    }
    Samples z(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        Complex sum = 0;
        // The gain belongs to the delayed sample, not the current one, hence the row n - m. The
        // first maxLag outputs lack the lags that would reach before the start of x.
        for (std::size_t m = 0; m <= static_cast<std::size_t>(maxLag) && m <= n; ++m)
            sum += gain[(n - m) * static_cast<std::size_t>(maxLag + 1) + m] * x[n - m];
        const double a = std::abs(sum);
        // Limits the amplitude and keeps the phase.
        z[n] = a > limit_ ? sum * (limit_ / a) : sum;
    }
    return z;
}

Predistorter Predistorter::Fitted(const Samples& x, const Samples& z, const Samples& y,
                                  const DpdFit& fit) const
{
    Predistorter next;
    next.terms_ = Basis(fit);
    int maxLag = 0;
    for (const Term& t : next.terms_)
        maxLag = std::max(maxLag, t.lag);
    // Starting at the longest lag keeps i - lag from going below zero in the matrix loop.
    const auto from = static_cast<std::size_t>(maxLag);
    // With too few samples for the number of terms, or no input power, the current predistorter is
    // returned unchanged.
    if (x.size() <= from + next.terms_.size() || MeanPower(x, from) <= 0)
        return *this;

    const Complex gain = TargetGain(x, z, y, from, fit.tradeoffPct);
    next.targetGainDb_ = 20 * std::log10(std::abs(gain));
    double peak = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    const bool direct = fit.learning == DpdLearning::Direct;
    // A direct round builds on the old coefficients only if there are some and their number
    // matches the new basis. They hold only for the scale they were fitted with, so scale_ is then
    // kept as well instead of taking the new peak.
    const bool continues = direct && !Identity() && terms_.size() == next.terms_.size();
    next.scale_ = continues ? scale_ : peak;
    next.limit_ = kHeadroom * peak;

    // Indirect: the basis on the normalised output, the input as target.
    // Direct: the basis on the stimulus, the output's error as target.
    Samples input(x.size()), target(x.size());
    const Complex inverseGain = 1.0 / gain;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        input[i] = direct ? x[i] : y[i] * inverseGain;
        target[i] = direct ? x[i] - y[i] * inverseGain : z[i];
    }
    std::vector<double> level(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        level[i] = std::abs(input[i]);
    double inputPeak = 0;
    for (std::size_t i = from; i < input.size(); ++i)
        inputPeak = std::max(inputPeak, level[i]);
    // A range of 30 dB keeps samples above 0.032 of the peak. A negative range counts as 0 and
    // leaves only samples at the peak itself.
    const double floor = inputPeak * std::pow(10.0, -std::max(fit.rangeDb, 0.0) / 20);
    std::vector<std::size_t> rows;
    for (std::size_t i = from; i < input.size(); ++i)
        if (level[i] >= floor)
            rows.push_back(i);
    // The old coefficients remain part of a continued predistorter, so the highest level of the
    // earlier rounds still counts.
    next.fittedLevel_ = continues ? std::max(fittedLevel_, inputPeak) : inputPeak;
    if (rows.size() > kFitSamples)
    {
        std::vector<std::size_t> kept(kFitSamples);
        // Thins the rows evenly over the capture: with 20000 rows, k = 1, 2, 3 pick rows 2, 4, 7.
        for (std::size_t k = 0; k < kFitSamples; ++k)
            kept[k] = rows[k * rows.size() / kFitSamples];
        rows.swap(kept);
    }
    const auto p = static_cast<Eigen::Index>(next.terms_.size());
    const auto n = static_cast<Eigen::Index>(rows.size());
    // The coefficients are real, so each complex equation is split into a real row and an
    // imaginary row, n rows apart. A complex solution would give every term a gain part and a
    // phase part, which the separate AM/AM and AM/PM orders rule out.
    Eigen::MatrixXd a(2 * n, p);
    Eigen::VectorXd b(2 * n);
    for (Eigen::Index row = 0; row < n; ++row)
    {
        const std::size_t i = rows[static_cast<std::size_t>(row)];
        for (Eigen::Index j = 0; j < p; ++j)
        {
            const Term& t = next.terms_[static_cast<std::size_t>(j)];
            // Input and level are both read at the delayed sample, as Apply does. Lagged samples
            // may lie below the range floor; only the sample at i was tested.
            const std::size_t at = i - static_cast<std::size_t>(t.lag);
            Complex phi = input[at] * MagnitudePower(level[at] / next.scale_, t.power);
            if (t.imaginary)
                phi *= Complex{0, 1};
            a(row, j) = phi.real();
            a(n + row, j) = phi.imag();
        }
        b(row) = target[i].real();
        b(n + row) = target[i].imag();
    }
    Eigen::MatrixXd normal = a.transpose() * a;
    const Eigen::VectorXd rhs = a.transpose() * b;
    const double diagonal = normal.trace() / static_cast<double>(p);
    Eigen::VectorXd solution;
    // A solution that is not finite is tried again with a thousand times the regularisation, so
    // 1e-6 is followed by 1e-3.
    for (double lambda = fit.regularisation; lambda < 1; lambda *= 1000)
    {
        Eigen::MatrixXd regularised = normal;
        regularised.diagonal().array() += lambda * diagonal;
        solution = regularised.ldlt().solve(rhs);
        if (solution.allFinite())
            break;
    }
    if (!solution.allFinite())
        return *this;
    next.coefficients_.assign(solution.data(), solution.data() + p);
    if (direct)
    {
        std::vector<double> base(next.coefficients_.size(), 0.0);
        if (continues)
            base = coefficients_;
        else
            for (std::size_t j = 0; j < next.terms_.size(); ++j)
                base[j] = next.terms_[j].power == 0 && !next.terms_[j].imaginary &&
                                  next.terms_[j].lag == 0
                              ? 1.0
                              : 0.0;
        // If the output reaches only 0.9 of the target, the error is 0.1 x and the linear
        // coefficient goes from 1 to about 1.06.
        for (std::size_t j = 0; j < base.size(); ++j)
            next.coefficients_[j] = base[j] + kDirectStep * next.coefficients_[j];
    }
    return next;
}

} // namespace Tollmark::Varnock::Sim
