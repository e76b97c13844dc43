#pragma once

// The spectrum-channel measurements: harmonic spans by signal bandwidth and
// the multi-carrier ACLR layouts with the values read from their results.

#include <array>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer::Spectrum
{

struct SignalBandwidth
{
    std::string_view standard;
    double hertz;
};

// The span of the n-th harmonic is n times the signal's bandwidth.
inline constexpr std::array<SignalBandwidth, 9> kHarmonicBandwidths = {{
    {"WCDMA", 5000000.0},
    {"EVDO", 1250000.0},
    {"CDMA2k", 1250000.0},
    {"LTE1p4M", 1400000.0},
    {"LTE3M", 3000000.0},
    {"LTE5M", 5000000.0},
    {"LTE10M", 10000000.0},
    {"LTE15M", 15000000.0},
    {"LTE20M", 20000000.0},
}};
inline constexpr double kUnknownStandardBandwidth = 10000000.0;

inline constexpr const char* kSelectHarmonics = "INST:SEL Harmonics;*OPC?";
inline constexpr const char* kHarmonicWindow = "FREQ:CENT %fMHz;*WAI; :FREQ:SPAN %f; *OPC?";
inline constexpr const char* kHarmonicPeak = "INIT:IMM;*WAI;:CALC:MARK:MAX;Y?";

// The multi-carrier ACLR result holds this many numbers.
inline constexpr int kAclrResultCount = 26;
inline constexpr int kNotRead = -1;

struct AclrValue
{
    const char* name;
    int index; // into the result, kNotRead when the standard has no such value
};

// Each logged value is its result number plus the row's reference
// correction: result #0 minus result #referenceIndex (none with kNotRead).
struct AclrLayout
{
    std::string_view standard;
    int txChannels;
    int acpPairs;
    int referenceIndex;
    std::array<AclrValue, 6> values;
};

constexpr std::array<AclrValue, 6> AclrValues(int eutraLow, int eutraUp, int utra1Low, int utra1Up,
                                              int utra2Low, int utra2Up)
{
    return {{{"E-UTRA ACLR_Low", eutraLow},
             {"E-UTRA ACLR_Up", eutraUp},
             {"UTRA ACLR1_Low", utra1Low},
             {"UTRA ACLR1_Up", utra1Up},
             {"UTRA ACLR2_Low", utra2Low},
             {"UTRA ACLR2_Up", utra2Up}}};
}

inline constexpr std::array<AclrLayout, 6> kAclrLayouts = {{
    {"WCDMA", 2, 4, 1, AclrValues(kNotRead, kNotRead, 7, 8, 9, 10)},
    {"EVDO", 1, 2, kNotRead, AclrValues(kNotRead, kNotRead, 1, 2, 3, 4)},
    {"CDMA2k", 1, 2, kNotRead, AclrValues(kNotRead, kNotRead, 1, 2, 3, 4)},
    {"LTE5M", 4, 5, 2, AclrValues(13, 14, 9, 10, 11, 12)},
    {"LTE10M", 4, 8, 3, AclrValues(19, 20, 15, 16, 17, 18)},
    {"LTE20M", 5, 10, 4, AclrValues(24, 25, 18, 19, 22, 23)},
}};

inline constexpr const char* kSelectSpectrum = "INST:SEL SAN; *OPC?";
inline constexpr const char* kSelectAmplifier = "INST:SEL Amplifier; *OPC?";
inline constexpr const char* kChannelSetup = ":POW:ACH:TXCH:COUN %d;:POW:ACH:ACP %d; :SWE:POIN 601";
inline constexpr const char* kFixedSweep = ":FREQ:CENT %f MHz;:SWE:TIME %f MS";
inline constexpr const char* kAutomaticSweep = ":FREQ:CENT %f MHz;:SWE:TIME:AUTO ON";
inline constexpr const char* kAclrResult = "*WAI;:CALC:MARK:FUNC:POW:RES? MCAC";

} // namespace TM_B_DeviceTMAnalyzer::Spectrum
