#pragma once

// Command texts and tables of the amplifier set-up: InitQ27's analyzer
// preparation, the acquisition mode, the model orders, the AM/AM and AM/PM
// traces and the compression points. A command ending in "*OPC?" is sent as a
// query, so that the call returns when the analyzer has completed it.

#include <array>
#include <span>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer::AmplifierSetup
{

// ---- InitQ27 (with the spectrum selection and reference-level texts of
// AnalyzerCommands.h) ----
inline constexpr const char* kConfiguring = "Configuring the Analyzer....";
inline constexpr const char* kAttenuationQuery = "INP:ATT?";
inline constexpr const char* kOffsetQuery = "DISP:TRAC:Y:RLEV:OFFS?";
inline constexpr const char* kPreset = "SYST:PRES;";
inline constexpr int kPresetTimeoutMs = 5000;
inline constexpr int kApplicationTimeoutMs = 4000;
inline constexpr const char* kAttenuation = "INP:ATT %f";
inline constexpr const char* kElectronicAttenuatorOff = "INP:EATT:AUTO OFF";
inline constexpr const char* kSweepOptimize = ":SWEep:OPTimize SPEed; *OPC?";
inline constexpr const char* kTriggerFamily = "ZR9"; // the family with trigger input 3
inline constexpr const char* kTriggerExt3 = "TRIG:SOUR EXT3; *OPC?";
inline constexpr const char* kTriggerExt = "TRIG:SOUR EXT; *OPC?";
inline constexpr const char* kSweepTimeAuto = "SWEep:TIME:AUTO ON; *OPC?";
inline constexpr const char* kAmplifierOption = "Q27";
inline constexpr const char* kSelectAmplifier = "INST:SEL Amplifier";
inline constexpr const char* kTriggerHoldOff = "TRIG:SEQ:HOLD 0; *OPC?";
inline constexpr const char* kGeneratorAddress =
    "CONFigure:GENerator:IPConnection:ADDRess '%s';*OPC?";
inline constexpr const char* kProbeStatus = "PROB:SET:STAT?; *OPC?";
inline constexpr std::string_view kProbeDetected = "DET";
inline constexpr const char* kBasebandAnalogOn = "INPut:SELect:BBANalog ON; *OPC?";
inline constexpr const char* kSenseResistance = "CONF:PAE:ICH:RES %f; *OPC?";
// A sense resistance of exactly 0 stands for "none given".
inline constexpr double kSenseResistanceForZero = 1000.0;
inline constexpr const char* kCurrentProbeOffset =
    "CONF:PAE:ICH:OFFS %f;:CONF:PAE:ICH:MULT 1; *OPC?";
inline constexpr const char* kVoltageProbeOffset =
    "CONF:PAE:QCH:OFFS %f;:CONF:PAE:QCH:MULT 1; *OPC?";
inline constexpr const char* kNotValidMode = "NotValid";

// Reply texts, each appended to InitQ27's answer where it happens.
inline constexpr const char* kPresetError = "Analyzer preset error";
inline constexpr const char* kLoadOptionsError = "Analyzer Init_Q27: Error - Load Options";
inline constexpr const char* kInitError = "Analyzer Init_Q27 error.";
inline constexpr const char* kLoadAmplifierError =
    "Analyzer Init_Q27. Error - Load Amplifier Option";

inline constexpr std::array kClearErrors = {"SYST:ERR:CLEar:REm", "SYST:ERR:DISP ON"};
inline constexpr std::array kSpectrumStart = {"*CLS;*WAI", "FREQ:CENT 2GHz;:INIT:CONT OFF"};
inline constexpr std::array kSpectrumAclr = {
    "SENS:SWE:TYPE FFT;:DET RMS;:CALC:MARK:FUNC:POW:SEL ACP",
    ":SWE:POIN 601",
    "CALC:MARK:FUNC:POW:PRES 'multistd';:SENS:SWE:TIME 3ms;*WAI",
};
inline constexpr const char* kManualTxChannelReference = "POW:ACH:REF:TXCH:MAN 1";

// The standard applications, each set up when its option is installed, in
// this order. The LTE application needs a completed write batch before its
// frame settings; the others have no such stage.
struct OptionApplication
{
    const char* option;
    const char* select;
    const char* loadError;
    std::span<const char* const> prepare;
    std::span<const char* const> writes;
    const char* settleError; // null: no wait between writes and finish
    std::span<const char* const> finish;
};

inline constexpr const char* kLtePrepare[] = {
    "LAY:REM '1'; *OPC?", "LAY:REM '3'; *OPC?",    "LAY:REM '4'; *OPC?",
    "LAY:REM '5'; *OPC?", "FREQ:CENT 2GHz; *OPC?",
};
inline constexpr const char* kLteWrites[] = {"CONF:LTE:LDIR UL", "CONF:LTE:DUPL FDD"};
inline constexpr const char* kLteFinish[] = {
    "UL:DEM:ACON OFF; *OPC?",
    "SENS:LTE:FRAM:COUN:AUTO OFF; *OPC?",
    "SENS:LTE:FRAM:COUN:STAT ON; *OPC?",
    "SENS:LTE:FRAM:COUN 1; *OPC?",
    "INIT:CONT OFF; *OPC?",
};
inline constexpr const char* kEvdoPrepare[] = {
    "FREQ:CENT 2GHz; *OPC?",
    "CONF:CDP:MEAS CDP; *OPC?",
    "CDP:SMOD AUX; *OPC?",
    "CONF:CDP:SUBT 2; *OPC?",
    "CDP:LCOD:I '#H3FF80000000'; *OPC?",
    "CDP:LCOD:Q '#H3FF00000001'; *OPC?",
    "INIT:CONT OFF; *OPC?",
};
inline constexpr const char* kWcdmaPrepare[] = {
    "FREQ:CENT 2GHz; *OPC?",
    "CDP:BASE SLOT; *OPC?",
    "INIT:CONT OFF; *OPC?",
};

inline constexpr std::array<OptionApplication, 3> kOptionApplications = {{
    {"Q63", "INST:SEL LTE", "Analyzer Init_Q27. Error - Load LTE option", kLtePrepare, kLteWrites,
     "Analyzer Init_Q27: Error - Setting up LTE option! Please try again.", kLteFinish},
    {"Q59",
     "INST:SEL MDO",
     "Analyzer Init_Q27. Error - Load EVDO option",
     kEvdoPrepare,
     {},
     nullptr,
     {}},
    {"Q58",
     "INST:SEL MWCD",
     "Analyzer Init_Q27. Error - Load WCDMA option",
     kWcdmaPrepare,
     {},
     nullptr,
     {}},
}};

// The spectrum channel that MeasureHarmonics measures in.
inline constexpr std::array kHarmonicsChannel = {
    "INST:CRE SAN,'Harmonics'; *OPC?", "FREQ:SPAN 20e6; *OPC?", "FREQ:CENT 2e9; *OPC?",
    "BANDwidth:Resolution 1e6; *OPC?", "INIT:CONT OFF;*OPC?",   "CALC:MARK:MAX;:INIT:IMM; *OPC?",
};
inline constexpr std::array kAmplifierLayout = {
    "LAY:REPL:WIND '1', ACP;*OPC?",
    "LAY:REPL:WIND '5', RTAB;*OPC?",
    "INIT:CONT OFF;*OPC?",
};
inline constexpr std::array kIqCapture = {
    "POWer:ACHannel:AABW OFF; *OPC?",
    "TRACe:IQ:SRATe:AUTO OFF; *OPC?",
    "TRACe:IQ:BWID 40MHZ; *OPC?",
};

// WidebandOption, compared exactly; any other text is taken as the maximum
// bandwidth itself. A null command sends nothing.
struct WidebandChoice
{
    std::string_view option;
    const char* command;
};
inline constexpr std::array<WidebandChoice, 3> kWidebandChoices = {{
    {"OFF", "TRAC:IQ:WBAN OFF; *OPC?"},
    {"DoNothing", nullptr},
    {"AUTO", "TRAC:IQ:WBAN ON; *OPC?"},
}};
inline constexpr const char* kWidebandBandwidth = "TRAC:IQ:WBAN:MBW %s; *OPC?";

inline constexpr std::array kDefaultAclrChannels = {
    "POWer:ACHannel:BANDwidth 9MHz ; *OPC?",
    "POWer:ACHannel:BANDwidth:ACHannel 9MHz; *OPC?",
    "POW:ACH:SPAC:ACH 10MHz; *OPC?",
    "POWer:ACHannel:ACPairs 2; *OPC?",
    ":CONF:SYNC:CONF 85; *OPC?",
    ":CONF:GEN:FREQ:CENT:SYNC OFF; *OPC?",
};
inline constexpr std::array kProbeLevels = {"INP:IQ:FULL:LEV 5; *OPC?",
                                            "CAL:AIQ:HAT:STAT ON; *OPC?"};
inline constexpr std::array kPowerSweep = {
    "LAY:REPL:WIND '2', PSW;*OPC?",       ":CONF:PSW:STAT OFF; *OPC?",
    ":CONF:PSW:X:SETT DEL; *OPC?",        ":CONF:PSW:X:START 0; *OPC?",
    ":CONF:PSW:X:STOP 0.00000005; *OPC?", ":CONF:PSW:X:STEP 0.000000005; *OPC?",
    ":CONF:PSW:Z2:RES AMW; *OPC?",        ":CONFigure:PSWeep:Y:STATe OFF; *OPC?",
    ":CONF:PSW:Y:SETT FREQ; *OPC?",       ":CONF:PSW:Y:START 1980000000; *OPC?",
    ":CONF:PSW:Y:STOP 1990000000; *OPC?", ":CONF:PSW:Y:STEP 10000000; *OPC?",
};
inline constexpr const char* kDefaultAmAmOrder = "1-9";
inline constexpr const char* kDefaultAmPmOrder = "0-7";

// ---- Acquisition mode and model orders ----
struct AcquisitionMode
{
    std::string_view mode;
    const char* command;
};
inline constexpr std::array<AcquisitionMode, 2> kAcquisitionModes = {{
    {"Sync", "CONF:SYNC:STAT 1; *OPC?"},
    {"Async", "CONF:SYNC:STAT 0; *OPC?"},
}};
inline constexpr const char* kAmAmOrder = ":CONFigure:MODeling:AMAM:ORDer '%s'; *OPC?";
inline constexpr const char* kAmPmOrder = ":CONFigure:MODeling:AMPM:ORDer '%s'; *OPC?";

// ---- Traces ----
inline constexpr const char* kBinaryFormat = "FORM REAL, 32";
inline constexpr const char* kAsciiFormat = "FORM ASC";
inline constexpr const char* kAmAmInput = "TRAC4:X? TRACE1";
inline constexpr const char* kAmAmOutput = "TRAC4? TRACE1";
inline constexpr const char* kAmPmInput = "TRAC6:X? TRACE1";
inline constexpr const char* kAmPmPhase = "TRAC6? TRACE1";

// ---- Compression points and ACLR ----
inline constexpr std::string_view kNoValue = "NAN\n";
inline constexpr const char* kGainQuery = ":FETCh:POWer:GAIN:CURRent:RESult?";
struct CompressionPoint
{
    const char* query;
    const char* inputName;
    const char* outputName;
    double compressionDb;
};
inline constexpr std::array<CompressionPoint, 3> kCompressionPoints = {{
    {":FETCh:POWer:P1DB:CURRent:RESult?", "P1dB_In", "P1dB_Out", 1.0},
    {":FETCh:POWer:P2DB:CURRent:RESult?", "P2dB_In", "P2dB_Out", 2.0},
    {":FETCh:POWer:P3DB:CURRent:RESult?", "P3dB_In", "P3dB_Out", 3.0},
}};
inline constexpr const char* kAcpQuery = "CALC:MARK:FUNC:POW:RES? ACP";
// The ACP answer of the amplifier application's layout has seven values; the
// ACLR values stand at these fixed positions (counted from 0).
inline constexpr std::size_t kAcpParts = 7;
struct AcpValue
{
    std::size_t part;
    const char* name;
};
inline constexpr std::array<AcpValue, 4> kAcpValues = {{
    {1, "ACLR1_Low"},
    {2, "ACLR1_Up"},
    {4, "ACLR2_Low"},
    {5, "ACLR2_Up"},
}};

} // namespace TM_B_DeviceTMAnalyzer::AmplifierSetup
