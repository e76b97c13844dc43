// Feeds arbitrary instrument answers to the block's readers of answer text:
// the firmware version in an identity answer (judged against every family's
// releases) and the number readers, which must fail only with their own texts.

#include "blocks/b_devicetmanalyzer/text/FirmwareVersion.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace
{
template <typename Read>
void ExpectOwnTexts(Read read, std::string_view invalid, std::string_view range)
{
    try
    {
        read();
    }
    catch (const std::invalid_argument& e)
    {
        if (e.what() != invalid)
            __builtin_trap();
    }
    catch (const std::out_of_range& e)
    {
        if (e.what() != range)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace TM_B_DeviceTMAnalyzer;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto found = FindFirmwareVersion(text);
    for (const char* family : {"ZR4", "ZR9", "ZR1"})
        JudgeFirmwareVersion(family, found.version);
    ExpectOwnTexts([&] { TextToDouble(text); }, "invalid stod argument",
                   "stod argument out of range");
    ExpectOwnTexts([&] { TextToInt32(text); }, "invalid stoi argument",
                   "stoi argument out of range");
    LeadingDoubleOrZero(text);
    int value = 0;
    TryLeadingInt32(text, value);
    return 0;
}
