// The typed result of a written value (int, double or text), for the SCPI
// writes that ask for one.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include <string_view>

namespace TM_B_DeviceTMAnalyzer
{

namespace
{
constexpr unsigned int kMeasuredValue = 1;

bool StartsWith(const char* text, std::string_view prefix)
{
    return text != nullptr && std::string_view(text).starts_with(prefix);
}

// The value a command sets: the text after its first blank, or the whole
// command when it has none ("FREQ:CENT 500000" sets "500000").
std::string WrittenValue(const char* command)
{
    const std::string text = command != nullptr ? command : "";
    const auto blank = text.find(' ');
    return blank == std::string::npos ? text : text.substr(blank + 1);
}
} // namespace

void B_DeviceTMAnalyzerWorker::LogResult(bool writeToResults, const char* command,
                                         const char* resultType, const char* resultHeader,
                                         const char* resultUnit, int decimalPlaces)
{
    if (!writeToResults)
        return;
    const std::string value = WrittenValue(command);
    if (StartsWith(resultType, "int"))
    {
        int number = 0;
        if (TryLeadingInt32(value, number))
        {
            block->SendAsyncLogResultInt(kMeasuredValue, resultHeader, resultUnit, number);
            return;
        }
        block->SendLogConsole(2,
                              "Conversion to selected Data Type '%s' (result header '%s') "
                              "failed. Result is logged as string. Please select right type.",
                              resultType, resultHeader);
    }
    else if (StartsWith(resultType, "double"))
    {
        block->SendAsyncLogResultDouble(kMeasuredValue, resultHeader, resultUnit,
                                        static_cast<unsigned int>(decimalPlaces),
                                        LeadingDoubleOrZero(value));
        return;
    }
    block->SendAsyncLogResult(kMeasuredValue, resultHeader, resultUnit, value.c_str());
}

} // namespace TM_B_DeviceTMAnalyzer
