#pragma once

// The saved-error list of the VISA layer: one text, entries separated by
// line feeds.

#include <string>
#include <string_view>
#include <vector>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;

// Cuts text at every line feed; a line feed at the very end adds no empty
// last line, two in a row give an empty line between them.
std::vector<std::string> SplitLines(std::string_view text);

// Reads the saved errors of the standard connection and logs each entry at
// level 3 with format (one "%s"); answers the number of entries logged.
int LogSavedErrorLines(B_DeviceTMAnalyzer& block, const char* format);

} // namespace TM_B_DeviceTMAnalyzer
