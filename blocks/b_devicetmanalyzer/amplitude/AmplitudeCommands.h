#pragma once

// Commands and failure texts of the amplitude settings (input attenuation,
// reference level, preamplifier, input coupling).

#include <array>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer::Commands::Amplitude
{

inline constexpr const char* kAttenuationAutoOn = "INPut:ATTenuation:AUTO ON; *OPC?";
inline constexpr const char* kAttenuationAutoOff = "INPut:ATTenuation:AUTO OFF; *OPC?";
inline constexpr const char* kAttenuationAutoFailed =
    "TMAnalyzer VISA Write INPut:ATTenuation:AUTO ON/OFF failed";
inline constexpr const char* kMechanicalAttenuation = "INPut:ATTenuation %fdB; *OPC?";
inline constexpr const char* kMechanicalAttenuationFailed =
    "TMAnalyzer VISA Write INPut:ATTenuation %fdB failed";

inline constexpr const char* kElectronicAttenuatorOff = "INPut:EATT:STATe OFF; *OPC?";
inline constexpr const char* kElectronicAttenuatorOn = "INPut:EATT:STATe ON; *OPC?";
inline constexpr const char* kElectronicAttenuation = "INPut:EATT %fdB; *OPC?";
// Both electronic-attenuator branches report their failure with this text.
inline constexpr const char* kElectronicAttenuatorFailed =
    "TMAnalyzer VISA Write INPut:EATT:STATe OFF failed";

inline constexpr const char* kLevelOffset = "DISPlay:TRACe:Y:RLEVel:OFFSet %fdB; *OPC?";
inline constexpr const char* kLevelOffsetFailed =
    "TMAnalyzer VISA Write DISPlay:TRACe:Y:RLEVel:OFFSet %fdB failed";
inline constexpr const char* kAutoLevel = "ADJust:LEVel; *OPC?";
inline constexpr const char* kAutoLevelFailed = "TMAnalyzer VISA write ADJust:LEVel";
inline constexpr const char* kReferenceLevel = "DISPlay:TRACe:Y:RLEVel %fdB; *OPC?";
inline constexpr const char* kReferenceLevelFailed =
    "TMAnalyzer VISA Write DISPlay:TRACe:Y:RLEVel %fdB failed";

struct PreampCommand
{
    bool on;
    const char* command;
    const char* failure;
};
inline constexpr std::array<PreampCommand, 2> kPreamp = {{
    {true, "INPut:GAIN:STATe ON; *OPC?", "TMAnalyzer VISA Write INPut:GAIN:STATe ON failed"},
    {false, "INPut:GAIN:STATe OFF; *OPC?", "TMAnalyzer VISA Write INPut:GAIN:STATe OFF failed"},
}};

struct CouplingCommands
{
    std::string_view choice;
    const char* coupling;
    const char* impedance;
};
inline constexpr std::array<CouplingCommands, 4> kCoupling = {{
    {"AC50", "INPut:COUPling:AC; *OPC?", "INPut:IMPedance 50; *OPC?"},
    {"AC75", "INPut:COUPling:AC; *OPC?", "INPut:IMPedance 75; *OPC?"},
    {"DC50", "INPut:COUPling:DC; *OPC?", "INPut:IMPedance 50; *OPC?"},
    {"DC75", "INPut:COUPling:DC; *OPC?", "INPut:IMPedance 75; *OPC?"},
}};

inline constexpr const char* kErrorQueueLong = "SYStem:ERRor?";
inline constexpr const char* kInputSettingsFailed = "TMAnalyzer VISA Write Input Settings failed";

// Choice texts of the record, compared exactly; any other text keeps the setting.
inline constexpr std::string_view kOff = "Off";
inline constexpr std::string_view kOn = "On";
inline constexpr std::string_view kSetValue = "SetValue";
inline constexpr std::string_view kAutolevel = "Autolevel";

} // namespace TM_B_DeviceTMAnalyzer::Commands::Amplitude
