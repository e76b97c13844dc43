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
// reference TX channel ("POW:ACH:REF:TXCH:MAN"). The amplifier's carrier sits
// in one TX channel; the others hold 1.5 dB less per channel away from it.
// Under the "multistd" power preset the pairs play the roles of the standard
// whose channel count and pair count are configured (table in the .cpp):
// E-UTRA adjacent, UTRA adjacent within the E-UTRA layout (3 dB better), UTRA
// alternate, or a further channel; without it pair k is the k-th pair.

#include "sim/model/Acquisition.h"
#include "sim/model/PaModel.h"

#include <vector>

namespace analyzer_sim
{

struct ChannelPowerSetup
{
    int txChannels = 1;
    int pairs = 1;
    int referenceChannel = 1;
    bool multistd = false;
};

std::vector<double> spectrumAcp(const PaModel& model, const Acquisition& a, int pairs);
std::vector<double> amplifierAcp(const PaModel& model, const Acquisition& a, int pairs);
std::vector<double> multiCarrierAcp(const PaModel& model, const Acquisition& a,
                                    const ChannelPowerSetup& setup);

} // namespace analyzer_sim
