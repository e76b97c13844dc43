#pragma once

// Command texts of the error queue: the instrument's own, and the one the
// VISA layer saves.

namespace TM_B_DeviceTMAnalyzer::Commands
{

inline constexpr const char* kErrorQueueShort = "SYST:ERR?";
inline constexpr int kMaxErrorQueries = 10;
inline constexpr const char* kNoSavedErrors = "No error";

} // namespace TM_B_DeviceTMAnalyzer::Commands
