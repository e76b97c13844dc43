#pragma once

// Pure text parsing of firmware versions and their verdicts (library
// b_devicetmanalyzer_text, no dependencies).

#include <span>
#include <string>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer
{

// The firmware version found in an identity answer, and the text it was
// looked for in (after the last comma), which the error message names.
struct FirmwareVersionText
{
    std::string version; // empty when the text holds no digit
    std::string tail;
};

// Finds the version in an *IDN? answer: the first dotted number (digits
// joined by '.') after the last ',' and the last '-', blanks counting as '.';
// failing that, the last plain number.
FirmwareVersionText FindFirmwareVersion(std::string_view identity);

enum class FirmwareVerdict
{
    Listed,       // equals a released version of the family
    Unlisted,     // within the released range but not one of them
    TooOld,       // older than the oldest released version: update it
    Newer,        // newer than the newest released version: may not work
    UnknownFamily // no table for the device name
};

// The released versions of an analyzer family, oldest first; empty for a
// family without a table.
std::span<const std::string_view> ReleasedFirmwareVersions(std::string_view family);

// Judges a version against the family's released versions.
FirmwareVerdict JudgeFirmwareVersion(std::string_view family, std::string_view version);

} // namespace TM_B_DeviceTMAnalyzer
