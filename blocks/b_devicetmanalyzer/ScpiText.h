#pragma once

// The test for a text that may be put into a command as one value.

#include <string_view>

namespace TM_B_DeviceTMAnalyzer
{

// Whether a text taken from a test procedure or a device parameter may be
// put into a command as one value: it must not end the command (";", line
// ends) nor the quoted string it may stand in.
inline bool IsPlainScpiValue(std::string_view text)
{
    return text.find_first_of(";'\"\r\n") == std::string_view::npos;
}

} // namespace TM_B_DeviceTMAnalyzer
