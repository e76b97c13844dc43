// The ACP and MCAC answers measured on the stored spectrum, the "multistd"
// layouts and the channels of each standard.

#include "sim/model/ChannelPowers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Tollmark::Varnock::Sim
{
namespace
{
enum class PairRole
{
    Adjacent,    // the signal's own adjacent channel
    UtraInEutra, // a UTRA channel next to an E-UTRA carrier: narrower, 3 dB less leakage
    Alternate,   // the first alternate channel
    Further,     // a channel beyond the first alternate
};

struct MultistdLayout
{
    int txChannels;
    int pairs;
    int carrierChannel; // 1-based
    // Indexed by pair number from 0, so it must hold exactly as many entries as pairs says.
    std::vector<PairRole> roles;
};

using R = PairRole;
// Channel layouts of the "multistd" preset by TX channel and pair count: one
// per standard (EVDO/CDMA2000, WCDMA, LTE 5, 10 and 20 MHz).
const std::vector<MultistdLayout>& MultistdLayouts()
{
    static const std::vector<MultistdLayout> kLayouts{
        {1, 2, 1, {R::Adjacent, R::Alternate}},
        {2, 4, 2, {R::Further, R::Further, R::Adjacent, R::Alternate}},
        {4, 5, 3, {R::Further, R::Further, R::UtraInEutra, R::Alternate, R::Adjacent}},
        {4,
         8,
         4,
         {R::Further, R::Further, R::Further, R::Further, R::Further, R::UtraInEutra, R::Alternate,
          R::Adjacent}},
        {5,
         10,
         5,
         {R::Further, R::Further, R::Further, R::Further, R::Further, R::Further, R::UtraInEutra,
          R::Further, R::Alternate, R::Adjacent}},
    };
    return kLayouts;
}

constexpr double kOtherCarrierStepDb = 1.5;
constexpr double kUtraHz = 3.84e6;

using Signal::ChannelBand;

// A channel's power, at least the analyzer's noise in its bandwidth (a
// channel beyond the captured band holds that noise alone).
double PowerDbm(const Measured& m, const ChannelBand& channel)
{
    const double noise = m.noiseFloorDbmHz + 10 * std::log10(std::max(channel.bandwidthHz, 1.0));
    return std::max(Signal::ChannelPowerDbm(m.spectrum, channel), noise);
}

double Ratio(const Measured& m, const ChannelBand& tx, double spacing, double bw, bool filter,
             bool upper)
{
    return PowerDbm(m, ChannelBand{upper ? spacing : -spacing, bw, filter}) - PowerDbm(m, tx);
}

// The TX channel of the waveform's own standard.
ChannelBand OwnChannel(const Signal::Stimulus& s)
{
    if (s.kind != Signal::SignalKind::Cdma)
        return {0, 0.9 * s.channelBandwidthHz, false};
    return s.channelBandwidthHz > 2e6 ? ChannelBand{0, kUtraHz, true}
                                      : ChannelBand{0, 1.23e6, false};
}

double RoleRatio(const Measured& m, PairRole role, bool upper)
{
    const Signal::Stimulus& s = *m.capture.stimulus;
    const ChannelBand tx = OwnChannel(s);
    const double b = s.channelBandwidthHz;
    if (s.kind != Signal::SignalKind::Cdma)
        switch (role)
        {
        case PairRole::Adjacent:
            return Ratio(m, tx, b, tx.bandwidthHz, false, upper);
        case PairRole::UtraInEutra:
            return Ratio(m, tx, b / 2 + 2.5e6, kUtraHz, true, upper);
        case PairRole::Alternate:
            return Ratio(m, tx, b / 2 + 7.5e6, kUtraHz, true, upper);
        case PairRole::Further:
            return Ratio(m, tx, 2 * b, tx.bandwidthHz, false, upper);
        }
    if (b > 2e6)
    {
        const double spacing = role == PairRole::Alternate ? 10e6
                               : role == PairRole::Further ? 15e6
                                                           : 5e6;
        return Ratio(m, tx, spacing, kUtraHz, true, upper);
    }
    const double spacing = role == PairRole::Alternate ? 1.98e6
                           : role == PairRole::Further ? 2.5e6
                                                       : 1.25e6;
    return Ratio(m, tx, spacing, 30e3, false, upper);
}

double PairRatio(const Measured& m, const AcpLayout& layout, std::size_t k, bool upper)
{
    const AcpPair& p = layout.pairs[k];
    return Ratio(m, layout.tx, p.spacingHz, p.bandwidthHz, p.filter, upper);
}

} // namespace

double OwnChannelPowerDbm(const Measured& m)
{
    return PowerDbm(m, OwnChannel(*m.capture.stimulus));
}

std::vector<double> SpectrumAcp(const Measured& m, const AcpLayout& layout)
{
    std::vector<double> out{PowerDbm(m, layout.tx)};
    for (std::size_t k = 0; k < layout.pairs.size(); ++k)
        for (bool upper : {false, true})
            out.push_back(PairRatio(m, layout, k, upper));
    return out;
}

std::vector<double> AmplifierAcp(const Measured& m, const AcpLayout& layout)
{
    std::vector<double> out{PowerDbm(m, layout.tx)};
    for (std::size_t k = 0; k < std::min<std::size_t>(layout.pairs.size(), 2); ++k)
    {
        const double lower = PairRatio(m, layout, k, false);
        const double upper = PairRatio(m, layout, k, true);
        out.insert(out.end(), {lower, upper, std::max(lower, upper)});
    }
    return out;
}

std::vector<double> MultiCarrierAcp(const Measured& m, const AcpLayout& configured,
                                    const ChannelPowerSetup& setup)
{
    const MultistdLayout* layout = nullptr;
    if (setup.multistd)
        for (const MultistdLayout& l : MultistdLayouts())
            if (l.txChannels == setup.txChannels && l.pairs == setup.pairs)
                layout = &l;
    const int carrier = layout != nullptr ? layout->carrierChannel : 1;
    const double carrierPower =
        PowerDbm(m, layout != nullptr ? OwnChannel(*m.capture.stimulus) : configured.tx);

    std::vector<double> out;
    double total = 0;
    for (int i = 1; i <= setup.txChannels; ++i)
    {
        out.push_back(carrierPower - kOtherCarrierStepDb * std::abs(i - carrier));
        total += std::pow(10.0, out.back() / 10.0);
    }
    const double reference =
        out[static_cast<std::size_t>(std::clamp(setup.referenceChannel, 1, setup.txChannels) - 1)];
    if (setup.txChannels > 1)
        out.push_back(10.0 * std::log10(total));
    for (int k = 0; k < setup.pairs; ++k)
        for (bool upper : {false, true})
        {
            const auto index = static_cast<std::size_t>(k);
            const double dbc = layout != nullptr ? RoleRatio(m, layout->roles[index], upper)
                               : index < configured.pairs.size()
                                   ? PairRatio(m, configured, index, upper)
                                   : std::numeric_limits<double>::quiet_NaN();
            out.push_back(carrierPower + dbc - reference);
        }
    return out;
}

} // namespace Tollmark::Varnock::Sim
