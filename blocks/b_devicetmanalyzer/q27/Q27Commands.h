#pragma once

// The amplifier application's dialogue of Q27Settings and ExecuteQ27.

#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupCommands.h"

#include <string_view>

namespace TM_B_DeviceTMAnalyzer::Q27
{

// Reference waveform, named by file (segment or whole waveform).
inline constexpr const char* kReferenceWaveformFile =
    "CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/%s.wv'";
inline constexpr int kWaveformNameTimeoutMs = 2000;
inline constexpr int kWaveformSegmentTimeoutMs = 4000;
inline constexpr char kWaveformSeparator = '/';
inline constexpr const char* kEnvelopeGeneratorOff =
    "CONFigure:REFSignal:CWF:ETGenerator:STATe 0;*OPC?";

// This waveform is played at 61.44 MHz and needs the matching I/Q sample rate.
inline constexpr std::string_view kHighRateWaveform = "lte10m_61_44";
inline constexpr const char* kHighSampleRate = "TRAC:IQ:SRAT 61.44MHz; *OPC?";

inline constexpr const char* kTradeoff = ":CONF:DPD:TRAD %f; *OPC?";
// Switching the automatic sweep time off and on again makes the
// application recompute it for the new settings.
inline constexpr const char* kSweepTimeAutoOff = "SWEEP:TIME:AUTO OFF; *OPC?";
inline constexpr const char* kSweepTimeAutoOn = "SWEEP:TIME:AUTO ON; *OPC?";

// Synchronisation on and off are the "Sync" and "Async" acquisition modes.
inline constexpr const auto& kSyncMode = AmplifierSetup::kAcquisitionModes[0];
inline constexpr const auto& kAsyncMode = AmplifierSetup::kAcquisitionModes[1];
static_assert(kSyncMode.mode == "Sync" && kAsyncMode.mode == "Async");
inline constexpr std::string_view kSyncAcquisition = kSyncMode.mode;
inline constexpr const char* kSyncOn = kSyncMode.command;
inline constexpr const char* kSyncOff = kAsyncMode.command;

// A time range (ms) of the application: the full record when start and
// stop are equal, else the part from start to stop.
struct RangeCommands
{
    const char* full;
    const char* partial;
    const char* start;
    const char* stop;
};
inline constexpr RangeCommands kEstimationRange = {
    ":CONFigure:EST:FULL ON; *OPC?", ":CONFigure:EST:FULL OFF; *OPC?", ":CONF:EST:STAR %fms;*OPC?",
    ":CONF:EST:STOP %fms;*OPC?"};
inline constexpr RangeCommands kEvaluationRange = {
    "CONF:EVAL:FULL ON;*OPC?", "CONF:EVAL:FULL OFF;*OPC?", "CONF:EVAL:STAR %fms;*OPC?",
    "CONF:EVAL:STOP %fms;*OPC?"};

inline constexpr const char* kSyncDomain = "CONF:SYNC:DOM IQD; *OPC?";
inline constexpr const char* kManualTxReference = "POW:ACH:REF:TXCH:MAN 1";
inline constexpr const char* kModelRange = "CONF:MOD:LRAN %.1f; *OPC?";
inline constexpr std::string_view kPmFirst = "PmFirst";
inline constexpr const char* kModellingPmFirst = ":CONFigure:MODeling:SEQ PMF; *OPC?";
inline constexpr const char* kModellingAmFirst = ":CONFigure:MODeling:SEQ AMF; *OPC?";

// One measurement cycle.
inline constexpr const char* kSweepTimeAuto = "SWE:TIME:AUTO ON; *OPC?";
inline constexpr const char* kGeneratorLevel = "CONF:GEN:POW:LEV %f;*OPC?";
inline constexpr const char* kCentreFrequency = "FREQ:CENT %f MHz;*OPC?";
inline constexpr const char* kTriggerHoldoff = "TRIG:SEQ:HOLD %fms; *OPC?;";
inline constexpr const char* kReferencePower = "CONFigure:REFSignal:CWF:DPIPower %f; *OPC?";
inline constexpr const char* kWriteReference = "CONFigure:REFSignal:CWF:WRITe;*OPC?";
inline constexpr const char* kReferenceState = "CONFigure:REFSignal:CWF:LEDState?";
inline constexpr std::string_view kReferenceRed = "RED";
inline constexpr int kReferenceRetries = 9;
inline constexpr std::string_view kFullIqLevelFamily = "ZR9";
inline constexpr const char* kFullIqLevel = "INP:IQ:FULL:LEV 5; *OPC?";
inline constexpr int kAcquireTimeoutMs = 90000;

// DPD table transfer to the generator, named after the test step.
inline constexpr const char* kDpdTableName = "DpdFile%i";
inline constexpr const char* kDpdTableFile =
    "CONFigure:DPD:FNAM '/var/user/GeneratorFiles/DPDTables/%s';*OPC?";
inline constexpr const char* kDpdUpdate = "CONFigure:DPD:UPDate";
inline constexpr const char* kDpdUpdateState = "CONF:DPD:UPD:LEDS?";
inline constexpr std::string_view kDpdUpdateDone = "GRE\n";
inline constexpr int kDpdPolls = 50;
inline constexpr unsigned int kDpdPollIntervalMs = 15;

} // namespace TM_B_DeviceTMAnalyzer::Q27
