#pragma once

// Command texts, answers and tables of the analyzer dialogue shared by the
// block functions and the worker.

#include <array>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer::Commands
{

// Every query and read passes the answer the emulation mode gives instead.
inline constexpr const char* kDefaultReply = "Default reply";
inline constexpr int kReplyLimit = 1024;
inline constexpr int kReadAll = -1;

inline constexpr const char* kOperationComplete = "*OPC?";
inline constexpr const char* kIdentity = "*IDN?";
inline constexpr const char* kIdentityEmulated = "ZR9";
inline constexpr const char* kOptions = "*OPT?";

inline constexpr const char* kSelectSpectrum = "INST:SEL SAN";
inline constexpr int kSelectSpectrumTimeoutMs = 2000;
inline constexpr const char* kInputAttenuation = "INP:ATT %i";
inline constexpr const char* kReferenceLevel = "DISP:TRAC:Y:RLEV %f";
inline constexpr const char* kReferenceLevelQuery = "DISP:TRAC:Y:RLEV?";
inline constexpr const char* kReferenceLevelEmulated = "29.500000000000000";
inline constexpr const char* kReferenceLevelOffset = "DISP:TRAC:Y:RLEV:OFFS %fdB ;*OPC?";
inline constexpr const char* kStartMeasurement = "INIT:IMM";
inline constexpr int kStartMeasurementTimeoutMs = 30000;

inline constexpr const char* kElectronicAttenuatorOption = "H32";
inline constexpr const char* kPreamplifierOption = "H31";

// Error queue: the instrument's own, and the one the VISA layer saves.
inline constexpr const char* kErrorQueueShort = "SYST:ERR?";
inline constexpr int kMaxErrorQueries = 10;
inline constexpr const char* kNoSavedErrors = "No error";

// Arguments of the worker's internal writes that log nothing.
inline constexpr const char* kUnloggedType = "string";
inline constexpr int kUnloggedDecimals = 3;
inline constexpr const char* kUnloggedHeader = "Result";
inline constexpr const char* kUnloggedUnit = "Unit";

// Result kinds and the decimals of every double result the block logs.
inline constexpr unsigned int kTimingResult = 0;
inline constexpr unsigned int kMeasuredResult = 1;
inline constexpr unsigned int kResultDecimals = 4;
inline constexpr const char* kTimingUnit = "ms";

// The out-port towards the signal generator block.
inline constexpr const char* kGeneratorPort = "TMAnalyzerOutPort";
inline constexpr const char* kSelectAmplifier = "INST:SEL Amplifier;*OPC?";

struct DisplayUpdateCommand
{
    bool on;
    const char* command;
};
inline constexpr std::array<DisplayUpdateCommand, 2> kDisplayUpdate = {{
    {true, "SYST:DISP:UPD ON"},
    {false, "SYST:DISP:UPD OFF"},
}};

// Analyzer families by the model name in the identity answer, in the order
// they are looked for (an answer naming two families takes the first).
inline constexpr std::array<std::string_view, 3> kInitFamilies = {"ZR4", "ZR9", "ZR6"};
// The families whose firmware the self-check knows.
inline constexpr std::array<std::string_view, 2> kCheckedFamilies = {"ZR4", "ZR9"};
inline constexpr const char* kUnknownDevice = "unknown device";

struct ReferenceOscillatorMode
{
    std::string_view mode;
    const char* command;
};
inline constexpr std::array<ReferenceOscillatorMode, 2> kReferenceOscillator = {{
    {"E10", "ROSC:SOUR E10; *OPC?"},
    {"INT", "ROSC:SOUR INT; *OPC?"},
}};

} // namespace TM_B_DeviceTMAnalyzer::Commands
