#pragma once

// Command texts, answers and result conventions of the analyzer dialogue that
// several topics share; a topic's own are in its folder.

namespace TM_B_DeviceTMAnalyzer::Commands
{

// Every query and read passes the answer the emulation mode gives instead.
inline constexpr const char* kDefaultReply = "Default reply";
inline constexpr int kReplyLimit = 1024;
inline constexpr int kReadAll = -1;

inline constexpr const char* kOperationComplete = "*OPC?";
inline constexpr const char* kIdentity = "*IDN?";

inline constexpr const char* kSelectSpectrum = "INST:SEL SAN";
inline constexpr const char* kReferenceLevel = "DISP:TRAC:Y:RLEV %f";
inline constexpr const char* kReferenceLevelQuery = "DISP:TRAC:Y:RLEV?";
inline constexpr const char* kReferenceLevelOffset = "DISP:TRAC:Y:RLEV:OFFS %fdB ;*OPC?";
inline constexpr const char* kStartMeasurement = "INIT:IMM";
inline constexpr int kStartMeasurementTimeoutMs = 30000;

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

} // namespace TM_B_DeviceTMAnalyzer::Commands
