// Number conversions of instrument answers and their failure texts.
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{
namespace
{

template <class Error> std::string MessageOf(const std::string& text)
{
    try
    {
        (void)TextToDouble(text);
    }
    catch (const Error& error)
    {
        return error.what();
    }
    return "(no error)";
}

TEST(TextToDouble, ReadsTheLeadingNumber)
{
    EXPECT_DOUBLE_EQ(TextToDouble("29.500000000000000\n"), 29.5);
    EXPECT_DOUBLE_EQ(TextToDouble("  -10.05dBm"), -10.05);
    EXPECT_DOUBLE_EQ(TextToDouble("1e3,2"), 1000.0);
}

TEST(TextToDouble, FailuresCarryTheBlockTexts)
{
    EXPECT_EQ(MessageOf<std::invalid_argument>("dBm"), "invalid stod argument");
    EXPECT_EQ(MessageOf<std::invalid_argument>(""), "invalid stod argument");
    EXPECT_EQ(MessageOf<std::out_of_range>("1e999"), "stod argument out of range");
    EXPECT_EQ(MessageOf<std::out_of_range>("-1e999"), "stod argument out of range");
}

TEST(LeadingDoubleOrZero, GivesZeroWithoutNumber)
{
    EXPECT_DOUBLE_EQ(LeadingDoubleOrZero("1kHz"), 1.0);
    EXPECT_DOUBLE_EQ(LeadingDoubleOrZero("FREQ:CENT?"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingDoubleOrZero(""), 0.0);
}

TEST(TryLeadingInt32, AcceptsOnlyNumbersInRange)
{
    int value = 7;
    EXPECT_TRUE(TryLeadingInt32(" -42abc", value));
    EXPECT_EQ(value, -42);
    EXPECT_TRUE(TryLeadingInt32("1kHz", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(TryLeadingInt32("2147483647", value));
    EXPECT_EQ(value, 2147483647);
    value = 7;
    EXPECT_FALSE(TryLeadingInt32("2147483648", value));
    EXPECT_FALSE(TryLeadingInt32("-2147483649", value));
    EXPECT_FALSE(TryLeadingInt32("99999999999999999999", value));
    EXPECT_FALSE(TryLeadingInt32("FREQ:CENT?", value));
    EXPECT_FALSE(TryLeadingInt32("", value));
    EXPECT_EQ(value, 7);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer
