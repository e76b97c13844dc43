#pragma once

// The firmware check of CheckBlock: the version in an identity answer and its
// verdict, logged.

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;

// The firmware version in an identity answer; empty (and an error line
// naming the text after the last comma) when it holds no number.
std::string ExtractFirmwareVersion(B_DeviceTMAnalyzer& block, const std::string& identity);
// Whether the firmware of the named analyzer family is one the block was
// released for, logging the update and newer-version warnings.
bool CheckFirmwareVersion(B_DeviceTMAnalyzer& block, const std::string& deviceName,
                          const std::string& version);

} // namespace TM_B_DeviceTMAnalyzer
