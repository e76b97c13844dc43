// The ACLR channel set-up of each transmission standard, one table row each, and
// the steps its full and reduced forms send.
#include "blocks/b_devicetmanalyzer/q27/AclrChannels.h"

#include "common/TextFormat.h"

#include <array>

namespace TM_B_DeviceTMAnalyzer::AclrChannels
{

namespace
{

// The analyzer takes these commands as written: the blanks before some
// semicolons and the double blanks of two ALTernate3 bandwidths included.

constexpr Row kLte1p4[] = {
    {"POWer:ACHannel:ACPairs 1; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 1.08MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 3.2MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel ON ; *OPC?"},
};

// The 4 MHz spacing is half of the 3 MHz signal plus half of a 5 MHz neighbour, 1.5 + 2.5. The
// neighbour is measured 3.84 MHz wide with its filter on, while the own channel has none.
constexpr Row kLte3[] = {
    {"POWer:ACHannel:ACPairs 1; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 2.7MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 4MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel ON ; *OPC?"},
};

// Three pairs: ACHannel is a neighbour as wide as the signal, with its filter off, and ALTernate1
// and ALTernate2 are 3.84 MHz wide with the filter on. The number of pairs has to match the
// channels set up below it.
constexpr Row kLte5[] = {
    {"POWer:ACHannel:ACPairs 3; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 4.5MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 4.5MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate1 3.84MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate2 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate1 5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate2 10MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate1 ON ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate2 ON ; *OPC?"},
};
// Sent after the base rows, because its first command raises their 3 pairs to 4; in the other
// order the base rows would set 3 again. The added channel repeats the adjacent one's width at
// twice its spacing.
constexpr Row kLte5Extension[] = {
    {"POWer:ACHannel:ACPairs 4; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate3 4.5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate3 10MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
};

constexpr Row kLte10[] = {
    {"POWer:ACHannel:ACPairs 3; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 9MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 9MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate1 3.84MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate2 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 10MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate1 7.5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate2 12.5MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate1 ON ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate2 ON ; *OPC?"},
};
constexpr Row kLte10Extension[] = {
    {"POWer:ACHannel:ACPairs 4; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate3 9MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate3 20MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
};

// Same scheme as the 10 MHz table: 7.5 + 2.5 = 10 MHz for ALTernate1 and 15 MHz for ALTernate2,
// which here equals the spacing of the adjacent channel.
constexpr Row kLte15[] = {
    {"POWer:ACHannel:ACPairs 3; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 13.5MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 13.5MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate1 3.84MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate2 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 15MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate1 10MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate2 15MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate1 ON ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate2 ON ; *OPC?"},
};
constexpr Row kLte15Extension[] = {
    {"POWer:ACHannel:ACPairs 4; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate3  13.5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate3 30MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
};

// ALTernate1 lies at 10 + 2.5 = 12.5 MHz and ALTernate2 at 17.5 MHz, both nearer than the 20 MHz
// spacing of the equally wide adjacent channel.
constexpr Row kLte20[] = {
    {"POWer:ACHannel:ACPairs 3; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 18MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 18MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate1 3.84MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate2 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 20MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate1 12.5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate2 17.5MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate1 ON ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate2 ON ; *OPC?"},
};
constexpr Row kLte20Extension[] = {
    {"POWer:ACHannel:ACPairs 4; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate3  18MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate3 40MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
};

// All channels share one width and have the filter on, so two pairs at 5 and 10 MHz describe the
// whole set-up.
constexpr Row kWcdma[] = {
    {"POWer:ACHannel:ACPairs 2; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 3.84MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 3.84MHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate1 3.84MHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 5MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate1 10MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 ON ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel ON ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate1 ON ; *OPC?"},
};

// Used by both CDMA2k and EVDO, so a change here alters both. The neighbours are 30 kHz slices,
// not full channels, and no filter is on.
constexpr Row kNarrowbandCdma[] = {
    {"POWer:ACHannel:ACPairs 2; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 1.23MHz ; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ACHannel 30kHz; *OPC?"},
    {"POWer:ACHannel:BANDwidth:ALTernate1 30kHz; *OPC?"},
    {"POW:ACH:SPAC:ACH 1.25MHz; *OPC?"},
    {"POW:ACH:SPAC:ALTernate1 1.98MHz; *OPC?"},
    {"POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ACHannel OFF ; *OPC?"},
    {"POWer:ACHannel:FILTer:ALTernate1 OFF ; *OPC?"},
};

// Without a standard the channels scale with the bandwidth factor alone.
constexpr Row kNoStandard[] = {
    {"POWer:ACHannel:ACPairs 1; *OPC?"},
    {"POWer:ACHannel:BANDwidth:CHANnel1 %fMHZ;*OPC?", 10.0},
    {"POWer:ACHannel:BANDwidth:ACHannel %fMHZ;*OPC?", 1.0},
    {"POW:ACH:SPAC:ACH %fMHZ;*OPC?", 4.0},
};

constexpr const char* kNarrowbandCdmaNotice =
    "EUTRA ACLR2 Measurement not supported for N-CDMA Standards.";

// A row holds the name, the nominal bandwidth in MHz, the base rows, the notice for an unsupported
// second E-UTRA ACLR, the extension rows that measure it, and whether the reduced form exists. A
// row has a notice or an extension, except NONEStd, which has neither and so ignores that request.
constexpr std::array<Standard, 10> kStandards = {{
    {"LTE1p4M",
     1.4,
     kLte1p4,
     "EUTRA ACLR2 Measurement not supported for LTE 1.4MHz Standard.",
     {},
     false},
    {"LTE3M",
     3.0,
     kLte3,
     "EUTRA ACLR2 Measurement not supported for LTE 3MHz Standard.",
     {},
     false},
    {"LTE5M", 5.0, kLte5, nullptr, kLte5Extension, true},
    {"LTE10M", 10.0, kLte10, nullptr, kLte10Extension, true},
    {"LTE15M", 15.0, kLte15, nullptr, kLte15Extension, false},
    {"LTE20M", 20.0, kLte20, nullptr, kLte20Extension, true},
    {"WCDMA", 5.0, kWcdma, "EUTRA ACLR2 Measurement not supported for WCDMA Standard.", {}, true},
    {"CDMA2k", 1.25, kNarrowbandCdma, kNarrowbandCdmaNotice, {}, true},
    {"EVDO", 1.25, kNarrowbandCdma, kNarrowbandCdmaNotice, {}, true},
    {"NONEStd", 10.0, kNoStandard, nullptr, {}, false},
}};

void AppendQueries(std::vector<Step>& steps, std::span<const Row> rows, double factor)
{
    for (const Row& row : rows)
        steps.push_back({Step::Kind::Query, row.scale == 0.0
                                                ? std::string(row.command)
                                                : Tollmark::Varnock::Common::FormatBoundedTextF(
                                                      row.command, row.scale * factor)});
}

} // namespace

// Exact, case-sensitive match. NONEStd is an ordinary name here and not a fallback: an unknown
// name gives null.
const Standard* Find(std::string_view txStandard)
{
    for (const Standard& standard : kStandards)
        if (standard.txStandard == txStandard)
            return &standard;
    return nullptr;
}

// Builds the list without sending anything; its order is the order in which the commands are meant
// to go out. The full form of LTE5M with eutraAclr2 has 12 base rows, the IQ bandwidth and 4
// extension rows, 17 steps; WCDMA has 9 rows, a notice and the IQ bandwidth, 11 steps.
std::vector<Step> Steps(std::string_view txStandard, Form form, bool eutraAclr2,
                        double measBandwidthFactor)
{
    std::vector<Step> steps;
    const Standard* standard = Find(txStandard);
    // An unknown standard and one without a reduced form, such as LTE15M, both give an empty list;
    // Find tells the two apart.
    if (standard == nullptr || (form == Form::Reduced && !standard->inReducedForm))
        return steps;
    AppendQueries(steps, standard->baseRows, measBandwidthFactor);
    // The reduced form ends with the base rows, so eutraAclr2 has no effect on it.
    if (form == Form::Reduced)
        return steps;
    if (eutraAclr2 && standard->aclr2Notice != nullptr)
        steps.push_back({Step::Kind::Notice, standard->aclr2Notice});
    // The nominal bandwidth serves as the scale: 5.0 with a factor of 1.5 passes 7.5 to the
    // command. The one-row array is a temporary that lives until the call returns, which is long
    // enough because the steps hold their own strings.
    AppendQueries(steps, std::array{Row{kIqBandwidth, standard->nominalBandwidthMHz}},
                  measBandwidthFactor);
    // Standards without extension rows add nothing here, so no further test is needed.
    if (eutraAclr2)
        AppendQueries(steps, standard->extensionRows, measBandwidthFactor);
    return steps;
}

} // namespace TM_B_DeviceTMAnalyzer::AclrChannels
