#include "sim/model/PaModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analyzer_sim
{

double PaModel::outputPower(double pin) const
{
    const double u2p = std::pow(10.0, (pin + p_.gainDb - p_.psatDbm) / 20.0 * 2.0 * p_.smoothness);
    return pin + p_.gainDb - 10.0 / p_.smoothness * std::log10(1.0 + u2p);
}

double PaModel::phase(double pin) const
{
    const double u2 = std::pow(10.0, (pin + p_.gainDb - p_.psatDbm) / 10.0);
    return p_.phaseMaxDeg * p_.phaseBeta * u2 / (1.0 + p_.phaseBeta * u2);
}

double PaModel::compressionInput(double x) const
{
    return p_.psatDbm - p_.gainDb +
           10.0 / p_.smoothness * std::log10(std::pow(10.0, x * p_.smoothness / 10.0) - 1.0);
}

std::vector<double> PaModel::sweepInput(const Sweep& s, int points) const
{
    std::vector<double> pin(static_cast<std::size_t>(std::max(points, 2)));
    const double start = s.peakDbm - s.rangeDb;
    for (std::size_t i = 0; i < pin.size(); ++i)
        pin[i] = start + s.rangeDb * static_cast<double>(i) / static_cast<double>(pin.size() - 1);
    return pin;
}

double PaModel::compressionResult(const Sweep& s, double x) const
{
    const double pin = compressionInput(x);
    if (pin > s.peakDbm || pin < s.peakDbm - s.rangeDb)
        return std::numeric_limits<double>::quiet_NaN();
    return pin;
}

double PaModel::backoffDb(double peak) const
{
    return compressionInput(1.0) - (peak - p_.crestFactorDb);
}

double PaModel::channelPowerDbm(double peak) const
{
    return outputPower(peak - p_.crestFactorDb);
}

double PaModel::aclrDbc(double peak, int pair, bool upper) const
{
    // Third-order products fall 2 dB per dB of backoff; alternates lie 12 dB
    // lower per step; the upper side is a little better, as with most amplifiers.
    const double adjacent = p_.aclrAt1dbDbc - 2.0 * backoffDb(peak);
    const double value = adjacent - 12.0 * pair - (upper ? 0.4 : 0.0);
    return std::clamp(value, -80.0, -10.0);
}

double PaModel::evmPercent(double peak) const
{
    const double distortion = p_.evmAt1dbPct * std::pow(10.0, -backoffDb(peak) / 10.0);
    return std::sqrt(p_.evmFloorPct * p_.evmFloorPct + distortion * distortion);
}

double PaModel::harmonicDbm(double peak, int order) const
{
    if (order < 2)
        return channelPowerDbm(peak);
    // An n-th order product falls (n - 1) dB per dB of backoff.
    const double dbc =
        std::min(p_.harmonic2Dbc - 10.0 * (order - 2) - (order - 1) * backoffDb(peak), -5.0);
    return std::max(channelPowerDbm(peak) + dbc, p_.noiseFloorDbm);
}

} // namespace analyzer_sim
