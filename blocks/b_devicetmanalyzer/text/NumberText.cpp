// Number conversions of instrument answers with the block's own failure texts.
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace TM_B_DeviceTMAnalyzer
{

namespace
{
enum class IntParse
{
    Ok,
    NoNumber,
    OutOfRange,
};

IntParse ParseLeadingInt32(const std::string& text, int& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (end == start)
        return IntParse::NoNumber;
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return IntParse::OutOfRange;
    value = static_cast<int>(parsed);
    return IntParse::Ok;
}
} // namespace

double TextToDouble(const std::string& text)
{
    try
    {
        return std::stod(text);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stod argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stod argument out of range");
    }
}

int TextToInt32(const std::string& text)
{
    int value = 0;
    switch (ParseLeadingInt32(text, value))
    {
    case IntParse::NoNumber:
        throw std::invalid_argument("invalid stoi argument");
    case IntParse::OutOfRange:
        throw std::out_of_range("stoi argument out of range");
    case IntParse::Ok:
        break;
    }
    return value;
}

double LeadingDoubleOrZero(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

bool TryLeadingInt32(const std::string& text, int& value)
{
    return ParseLeadingInt32(text, value) == IntParse::Ok;
}

} // namespace TM_B_DeviceTMAnalyzer
