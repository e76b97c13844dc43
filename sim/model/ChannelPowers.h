#pragma once
// The answers of the channel-power function ("CALC:MARK:FUNC:POW:RES?") from
// one acquisition, as lists of numbers in the analyzer's order.
//
// Spectrum application, ACP: the TX channel power (dBm), then the lower and
// upper ratio (dBc) of each configured pair.
//
// Amplifier application, ACP: the TX channel power, then for ACLR1 (the
// adjacent pair) and ACLR2 (the first alternate) the lower ratio, the upper
// ratio and the worse of the two; with one pair configured only ACLR1, with
// none only the power. So an answer of seven values holds ACLR1 at positions
// 1 and 2 and ACLR2 at 4 and 5 (counted from 0).
//
// MCAC: the power of each TX channel, their total (with more than one
// channel), then the lower and upper ratio of each pair, referred to the
// reference TX channel ("POW:ACH:REF:TXCH:MAN"). The generator plays one
// carrier, which sits in one TX channel; the others stand for further
// carriers of a multi-carrier set-up and are reported 1.5 dB less per channel
// away from it. Under the "multistd" power preset the pairs play the roles of
// the standard whose channel count and pair count are configured (table in
// the .cpp): E-UTRA adjacent, UTRA adjacent next to an E-UTRA carrier, UTRA
// alternate, or a further channel, each measured on the spectrum with the
// bandwidth and spacing of that role for the waveform's own standard; without
// the preset pair k is the k-th configured pair.
//
// Every ratio is measured on the acquisition's spectrum: the channel power of
// the pair's channel below and above the carrier over the TX channel power.

#include "sim/model/Acquisition.h"

#include <vector>

namespace Tollmark::Varnock::Sim
{

// The channels a channel-power measurement integrates, as the channel's
// POW:ACH settings give them: the TX channel and the adjacent/alternate pairs.
struct AcpPair
{
    double spacingHz = 0;
    double bandwidthHz = 0;
    bool filter = false;
};
struct AcpLayout
{
    Signal::ChannelBand tx;
    std::vector<AcpPair> pairs;
};

struct ChannelPowerSetup
{
    int txChannels = 1;
    int pairs = 1;
    int referenceChannel = 1;
    bool multistd = false;
};

// The power of the waveform's own channel (its standard's bandwidth).
double OwnChannelPowerDbm(const Measured& m);
std::vector<double> SpectrumAcp(const Measured& m, const AcpLayout& layout);
std::vector<double> AmplifierAcp(const Measured& m, const AcpLayout& layout);
std::vector<double> MultiCarrierAcp(const Measured& m, const AcpLayout& layout,
                                    const ChannelPowerSetup& setup);

} // namespace Tollmark::Varnock::Sim
