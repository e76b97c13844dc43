#pragma once

// Command texts, emulated answers and tables of the basic block functions:
// Init's settings, and the analyzer families Init and the self-check know.

#include <array>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer::Commands
{

inline constexpr const char* kOptions = "*OPT?";
inline constexpr const char* kIdentityEmulated = "ZR9";
inline constexpr int kSelectSpectrumTimeoutMs = 2000;
inline constexpr const char* kInputAttenuation = "INP:ATT %i";
inline constexpr const char* kReferenceLevelEmulated = "29.500000000000000";

inline constexpr const char* kElectronicAttenuatorOption = "H32";
inline constexpr const char* kPreamplifierOption = "H31";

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
