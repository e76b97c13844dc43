#include "sim/model/PaModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analyzer_sim
{
namespace
{
// Shares of the AM/AM and AM/PM residuals in the distortion power.
constexpr double kAmAmShare = 0.7;
constexpr double kAmPmShare = 0.3;
} // namespace

double PaModel::outputPower(double pin, const Linearisation& lin) const
{
    const double p = p_.smoothness / lin.amam;
    const double u2p = std::pow(10.0, (pin + p_.gainDb - p_.psatDbm) / 20.0 * 2.0 * p);
    return pin + p_.gainDb - 10.0 / p * std::log10(1.0 + u2p);
}

double PaModel::phase(double pin, const Linearisation& lin) const
{
    const double u2 = std::pow(10.0, (pin + p_.gainDb - p_.psatDbm) / 10.0);
    return lin.ampm * p_.phaseMaxDeg * p_.phaseBeta * u2 / (1.0 + p_.phaseBeta * u2);
}

double PaModel::compressionInput(double x, const Linearisation& lin) const
{
    const double p = p_.smoothness / lin.amam;
    return p_.psatDbm - p_.gainDb + 10.0 / p * std::log10(std::pow(10.0, x * p / 10.0) - 1.0);
}

std::vector<double> PaModel::sweepInput(const Drive& d, int points) const
{
    std::vector<double> pin(static_cast<std::size_t>(std::max(points, 2)));
    const double start = d.peakDbm() - d.rangeDb;
    for (std::size_t i = 0; i < pin.size(); ++i)
        pin[i] = start + d.rangeDb * static_cast<double>(i) / static_cast<double>(pin.size() - 1);
    return pin;
}

double PaModel::compressionResult(const Drive& d, double x, const Linearisation& lin) const
{
    const double pin = compressionInput(x, lin);
    if (pin > d.peakDbm() || pin < d.peakDbm() - d.rangeDb)
        return std::numeric_limits<double>::quiet_NaN();
    return pin;
}

double PaModel::backoffDb(const Drive& d) const
{
    return compressionInput(1.0) - (d.peakDbm() - p_.crestFactorDb);
}

double PaModel::channelPowerDbm(const Drive& d, const Linearisation& lin) const
{
    return outputPower(d.averageDbm, lin);
}

double PaModel::distortionShare(const Linearisation& lin)
{
    return std::sqrt(kAmAmShare * lin.amam * lin.amam + kAmPmShare * lin.ampm * lin.ampm);
}

double PaModel::aclrDbc(const Drive& d, const Linearisation& lin, int pair, bool upper) const
{
    // The upper side is a little better, as with most amplifiers.
    const double value = p_.aclrAt1dbDbc - 2.0 * backoffDb(d) - 12.0 * pair - (upper ? 0.4 : 0.0) +
                         20.0 * std::log10(distortionShare(lin));
    return std::clamp(value, -80.0, -10.0);
}

double PaModel::evmPercent(const Drive& d, const Linearisation& lin, double weight) const
{
    const double distortion =
        weight * p_.evmAt1dbPct * std::pow(10.0, -backoffDb(d) / 10.0) * distortionShare(lin);
    return std::sqrt(p_.evmFloorPct * p_.evmFloorPct + distortion * distortion);
}

double PaModel::harmonicDbm(const Drive& d, const Linearisation& lin, int order) const
{
    if (order < 2)
        return channelPowerDbm(d, lin);
    // An n-th order product falls (n - 1) dB per dB of backoff.
    const double dbc =
        std::min(p_.harmonic2Dbc - 10.0 * (order - 2) - (order - 1) * backoffDb(d), -5.0);
    return std::max(channelPowerDbm(d, lin) + dbc, p_.noiseFloorDbm);
}

} // namespace analyzer_sim
