#pragma once

// How MeasureEvm measures: by the waveform the generator plays when it is a
// known one, otherwise by the analyzer's automatic demodulation for the
// transmission standard.

#include <array>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer::Evm
{

enum class Method
{
    None,              // no EVM for this signal
    CodeDomain,        // an application's modulation accuracy result
    LteAutomatic,      // LTE with automatic demodulation at one bandwidth
    LteResourceBlocks, // LTE with a fixed resource-block allocation
};

struct Measurement
{
    Method method = Method::None;
    const char* application = nullptr;      // code domain: application selection
    const char* resultQuery = nullptr;      // code domain: result query
    const char* bandwidthCommand = nullptr; // LTE automatic
    int bandwidthMHz = 0;                   // LTE resource blocks
    int resourceBlocks = 0;
    int resourceBlockOffset = 0;
};

constexpr Measurement CodeDomain(const char* application, const char* resultQuery)
{
    return {Method::CodeDomain, application, resultQuery, nullptr, 0, 0, 0};
}
constexpr Measurement LteAutomatic(const char* bandwidthCommand)
{
    return {Method::LteAutomatic, nullptr, nullptr, bandwidthCommand, 0, 0, 0};
}
constexpr Measurement LteResourceBlocks(int bandwidthMHz, int count, int offset)
{
    return {Method::LteResourceBlocks, nullptr, nullptr, nullptr, bandwidthMHz, count, offset};
}
inline constexpr Measurement kNoMeasurement{};

inline constexpr Measurement kEvdo =
    CodeDomain("INST:SEL MDO; *OPC?", "CALC:MARK:FUNC:CDP:RES? MACC");
inline constexpr Measurement kWcdma =
    CodeDomain("INST:SEL MWCD; *OPC?", "CALC:MARK:FUNC:WCDP:RES? MACC");
inline constexpr Measurement kCdma2000 =
    CodeDomain("INST:SEL MC2K; *OPC?", "CALC:MARK:FUNC:CDP:RES? MACC");

// Only the segments of this multi-standard waveform file are known by name.
inline constexpr std::string_view kMultiStandardWaveform = "multistd_2";

struct WaveformRow
{
    std::string_view segment;
    Measurement measurement;
};

// Looked up in this order; the resource-block numbers are those of the
// waveforms as they were generated, not read from their names.
inline constexpr std::array<WaveformRow, 14> kByWaveform = {{
    {"EVDO_RevA_ST2_4096", kEvdo},
    {"3GPP_FDD_REL99", kWcdma},
    {"3GPP_FDD_HSPAplus_TS34-121-1-C-11-1-4", kWcdma},
    {"CDMA2k_RC1_9-6kbps", kCdma2000},
    {"ul_20MHz_CID1_PUSCH100RB_bestacp_1msec", kNoMeasurement},
    {"ul_10MHz_CID1_PUSCH50RB_bestacp_1msec", kNoMeasurement},
    {"LTE_FDD_5M25RB", LteResourceBlocks(5, 25, 0)},
    {"LTE_FDD_5M8RB17S", LteResourceBlocks(5, 8, 17)},
    {"LTE_FDD_10M12RB0S", LteResourceBlocks(10, 12, 0)},
    {"LTE_FDD_10M50RB", LteResourceBlocks(10, 50, 0)},
    {"LTE_FDD_10M12RB38S", LteResourceBlocks(10, 12, 38)},
    {"LTE_FDD_10M1RB0S", LteResourceBlocks(10, 1, 0)},
    {"LTE_FDD_5M8RB0S", LteResourceBlocks(5, 8, 0)},
    {"LTE_FDD_20M100RB", LteResourceBlocks(20, 100, 0)},
}};

struct StandardRow
{
    std::string_view standard;
    Measurement measurement;
};

// Automatic demodulation, for waveforms the table above does not know.
inline constexpr std::array<StandardRow, 9> kByStandard = {{
    {"WCDMA", kWcdma},
    {"EVDO", kEvdo},
    {"CDMA2k", kCdma2000},
    {"LTE1p4M", LteAutomatic("CONF:UL:BW BW1_40; *OPC?")},
    {"LTE3M", LteAutomatic("CONF:UL:BW BW3_00; *OPC?")},
    {"LTE5M", LteAutomatic("CONF:UL:BW BW5_00; *OPC?")},
    {"LTE10M", LteAutomatic("CONF:UL:BW BW10_00; *OPC?")},
    {"LTE15M", LteAutomatic("CONF:UL:BW BW15_00; *OPC?")},
    {"LTE20M", LteAutomatic("CONF:UL:BW BW20_00; *OPC?")},
}};

// LTE dialogue shared by the automatic and the resource-block measurement.
inline constexpr const char* kSelectLte = "INST:SEL LTE; *OPC?";
inline constexpr const char* kAutomaticDemodulation = ":UL:DEM:ACON ALL; *OPC?";
inline constexpr const char* kCentreFrequency = "SENS:FREQ:CENT %f MHz";
inline constexpr const char* kLteEvmQuery = "INIT:IMM;*WAI;:FETC:SUMM:EVM:ALL:AVER?";

// The fixed allocation: one component carrier, QPSK, no PUCCH, with the
// bandwidth, offset and count of the waveform's row.
enum class AllocationValue
{
    None,
    BandwidthMHz,
    Offset,
    Count,
};
struct AllocationCommand
{
    const char* format;
    AllocationValue value;
};
inline constexpr std::array<AllocationCommand, 8> kResourceBlockSetup = {{
    {kSelectLte, AllocationValue::None},
    {":UL:DEM:ACON OFF; *OPC?", AllocationValue::None},
    {":CONF:UL:CSUB 1; *OPC?", AllocationValue::None},
    {"CONF:UL:BW BW%d_00; *OPC?", AllocationValue::BandwidthMHz},
    {"CONF:UL:SUBF0:ALL:MOD QPSK; *OPC?", AllocationValue::None},
    {"CONF:UL:SUBF0:All:RBOF %i; *OPC?", AllocationValue::Offset},
    {"CONF:UL:SUBF0:ALL:RBC %i; *OPC?", AllocationValue::Count},
    {"CONF:UL:PUCC:NORB 0; *OPC?", AllocationValue::None},
}};

} // namespace TM_B_DeviceTMAnalyzer::Evm
