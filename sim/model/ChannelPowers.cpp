/*
 * Turns one acquisition into the ordered list of powers and ratios that a channel-power query
 * answers. The three public functions share no changing state: each asks the model for the carrier
 * power and then for leakage by pair index and side. The multi-carrier one first looks for a fixed
 * layout that matches the configured counts, which places the carrier and gives each pair a role;
 * pairRatio translates that role into a model index. Values leave here unrounded, and the position
 * in the list is their only label.
 */
#include "sim/model/ChannelPowers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace analyzer_sim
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
const std::vector<MultistdLayout>& multistdLayouts()
{
    static const std::vector<MultistdLayout> layouts{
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
    return layouts;
}

// Subtracted from a ratio in dBc, so -45 becomes -48.
constexpr double kUtraInEutraGainDb = 3.0;
constexpr double kOtherCarrierStepDb = 1.5;

double pairRatio(const PaModel& model, const Acquisition& a, PairRole role, bool upper)
{
    const Drive& d = a.drive;
    const Linearisation& lin = a.predistortion;
    switch (role)
    {
    case PairRole::Adjacent:
        return model.aclrDbc(d, lin, 0, upper);
    case PairRole::UtraInEutra:
        return model.aclrDbc(d, lin, 0, upper) - kUtraInEutraGainDb;
    case PairRole::Alternate:
        return model.aclrDbc(d, lin, 1, upper);
    case PairRole::Further:
        break;
    }
    // Further channels share the model's index 2, however far out they lie.
    return model.aclrDbc(d, lin, 2, upper);
}

} // namespace

std::vector<double> spectrumAcp(const PaModel& model, const Acquisition& a, int pairs)
{
    std::vector<double> out{model.channelPowerDbm(a.drive, a.predistortion)};
    // Lower comes before upper within each pair. Zero pairs leave just the channel power.
    for (int k = 0; k < pairs; ++k)
        for (bool upper : {false, true})
            out.push_back(model.aclrDbc(a.drive, a.predistortion, k, upper));
    return out;
}

std::vector<double> amplifierAcp(const PaModel& model, const Acquisition& a, int pairs)
{
    std::vector<double> out{model.channelPowerDbm(a.drive, a.predistortion)};
    // Capped at two pairs, so the list has 1, 4 or 7 values.
    for (int k = 0; k < std::min(pairs, 2); ++k)
    {
        const double lower = model.aclrDbc(a.drive, a.predistortion, k, false);
        const double upper = model.aclrDbc(a.drive, a.predistortion, k, true);
        // Ratios are negative, so the larger one is the worse: -45.2 and -44.8 give -44.8.
        out.insert(out.end(), {lower, upper, std::max(lower, upper)});
    }
    return out;
}

std::vector<double> multiCarrierAcp(const PaModel& model, const Acquisition& a,
                                    const ChannelPowerSetup& setup)
{
    // Both counts must match a layout exactly. Otherwise this stays null, the carrier sits in
    // channel 1 and pair k uses model index k.
    const MultistdLayout* layout = nullptr;
    if (setup.multistd)
        for (const MultistdLayout& l : multistdLayouts())
            if (l.txChannels == setup.txChannels && l.pairs == setup.pairs)
                layout = &l;
    const int carrier = layout != nullptr ? layout->carrierChannel : 1;
    const double carrierPower = model.channelPowerDbm(a.drive, a.predistortion);

    std::vector<double> out;
    double total = 0;
    for (int i = 1; i <= setup.txChannels; ++i)
    {
        // With 4 channels, the carrier in channel 3 and 40 dBm, the list reads 37, 38.5, 40, 38.5.
        out.push_back(carrierPower - kOtherCarrierStepDb * std::abs(i - carrier));
        // Powers add in milliwatts, not in dB; the four above total about 44.65 dBm.
        total += std::pow(10.0, out.back() / 10.0);
    }
    // A reference beyond the last channel uses the last one. This needs at least one TX channel,
    // as an empty list has no element to pick.
    const double reference =
        out[static_cast<std::size_t>(std::clamp(setup.referenceChannel, 1, setup.txChannels) - 1)];
    if (setup.txChannels > 1)
        out.push_back(10.0 * std::log10(total));
    for (int k = 0; k < setup.pairs; ++k)
        for (bool upper : {false, true})
        {
            const double dbc =
                layout != nullptr
                    ? pairRatio(model, a, layout->roles[static_cast<std::size_t>(k)], upper)
                    : model.aclrDbc(a.drive, a.predistortion, k, upper);
            // Moves the ratio from the carrier to the reference channel: 40 - 45 - 37 gives -42.
            out.push_back(carrierPower + dbc - reference);
        }
    return out;
}

} // namespace analyzer_sim
