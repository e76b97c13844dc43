// The VISA layer's saved errors: split into lines and logged one a line.
#include "blocks/b_devicetmanalyzer/scpi/SavedErrors.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/scpi/ErrorQueueCommands.h"

namespace TM_B_DeviceTMAnalyzer
{

// Each line is copied, so the result may outlive text. "A\nB\n" gives "A" and "B", and an empty
// text gives no lines.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty())
    {
        const auto feed = text.find('\n');
        // Without a line feed, feed is npos and substr takes the whole rest.
        lines.emplace_back(text.substr(0, feed));
        if (feed == std::string_view::npos)
            break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

// format must hold exactly one "%s", since each line is passed as its only argument.
int LogSavedErrorLines(B_DeviceTMAnalyzer& block, const char* format)
{
    std::string saved;
    block.VisaStdGetSavedErrors(saved, Commands::kReplyLimit, Commands::kNoSavedErrors);
    const auto lines = SplitLines(saved);
    for (const auto& line : lines)
        block.SendLogConsole(3, format, line.c_str());
    return static_cast<int>(lines.size());
}

} // namespace TM_B_DeviceTMAnalyzer
