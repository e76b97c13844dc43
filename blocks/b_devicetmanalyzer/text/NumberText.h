#pragma once

// Pure number conversions of instrument answers (library
// b_devicetmanalyzer_text, no dependencies).

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

// The leading number of a text as std::stod reads it (leading blanks skipped,
// the rest ignored). Throws std::invalid_argument("invalid stod argument")
// when no number starts the text and std::out_of_range("stod argument out of
// range") when it does not fit a double: the block's failure texts are these,
// whatever words the C++ library would choose.
double TextToDouble(const std::string& text);

// The leading decimal integer of a text as std::stoi reads it. Throws
// std::invalid_argument("invalid stoi argument") when no number starts the
// text and std::out_of_range("stoi argument out of range") when it lies
// outside the 32-bit range.
int TextToInt32(const std::string& text);

// The leading number of a text, or 0.0 when none starts it (atof semantics).
double LeadingDoubleOrZero(const std::string& text);

// The leading decimal integer of a text as std::stoi reads it; false when no
// number starts the text or it lies outside the 32-bit range.
bool TryLeadingInt32(const std::string& text, int& value);

} // namespace TM_B_DeviceTMAnalyzer
