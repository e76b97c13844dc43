// Limits judging results and replies.
#include "runtime/results/Verdict.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Tollmark::Varnock::Runtime;

namespace
{

Limit Between(std::optional<double> min, std::optional<double> max, std::string unit = "dB")
{
    Limit limit;
    limit.result = "Output Loss";
    limit.min = min;
    limit.max = max;
    limit.unit = std::move(unit);
    return limit;
}

TEST(VerdictTest, ValuesAgainstTheirLimits)
{
    const struct
    {
        const char* what;
        Limit limit;
        std::string value;
        std::string unit;
        Verdict expected;
    } cases[] = {
        {"inside", Between(-4, -3), "-3.5", "dB", Verdict::Pass},
        {"on the low limit", Between(-4, -3), "-4", "dB", Verdict::Pass},
        {"on the high limit", Between(-4, -3), "-3.0000", "dB", Verdict::Pass},
        {"below", Between(-4, -3), "-4.0001", "dB", Verdict::Fail},
        {"above", Between(-4, -3), "-2.9999", "dB", Verdict::Fail},
        {"only a min", Between(-4, std::nullopt), "100", "dB", Verdict::Pass},
        {"only a max", Between(std::nullopt, -3), "-2", "dB", Verdict::Fail},
        {"blanks and a plus sign", Between(0, 10), " +5 ", "dB", Verdict::Pass},
        {"NaN", Between(-4, -3), "nan", "dB", Verdict::Inconclusive},
        {"NaN in capitals", Between(-4, -3), "NAN", "dB", Verdict::Inconclusive},
        {"the block's no value", Between(-1000, 0), "-999", "dB", Verdict::Inconclusive},
        {"no value in decimals", Between(-1000, 0), "-999.000", "dB", Verdict::Inconclusive},
        {"empty", Between(-4, -3), "", "dB", Verdict::Inconclusive},
        {"text", Between(-4, -3), "OVLD", "dB", Verdict::Inconclusive},
        {"unit differs", Between(-4, -3), "-3.5", "dBm", Verdict::Error},
        {"the limit names no unit", Between(-4, -3, ""), "-3.5", "dBm", Verdict::Pass},
        {"the result has no unit", Between(-4, -3), "-3.5", "", Verdict::Pass},
    };
    for (const auto& c : cases)
    {
        const auto judgement = Judge(c.limit, c.value, c.unit);
        EXPECT_EQ(judgement.verdict, c.expected) << c.what << ": " << judgement.reason;
        EXPECT_EQ(judgement.reason.empty(), c.expected == Verdict::Pass) << c.what;
    }
}

Limit Equals(std::string text, bool asNumber)
{
    Limit limit;
    limit.reply = "ReplyMessage";
    limit.equals = text;
    if (asNumber)
        limit.equalsNumber = ParseNumber(text);
    return limit;
}

Limit Matches(const std::string& expression)
{
    Limit limit;
    limit.result = "ACLR Source";
    limit.matches = expression;
    limit.pattern = std::make_shared<const std::regex>(expression);
    return limit;
}

TEST(VerdictTest, ExpectationsOnTextsAndNumbers)
{
    const struct
    {
        const char* what;
        Limit limit;
        std::string value;
        Verdict expected;
    } cases[] = {
        {"the same text", Equals("0,\"No error\"", false), "0,\"No error\"", Verdict::Pass},
        {"another text", Equals("0,\"No error\"", false), "-222,\"Data out of range;forced\"",
         Verdict::Fail},
        {"a text is compared exactly", Equals("0", false), "0.0", Verdict::Fail},
        {"a text equals an empty text", Equals("", false), "", Verdict::Pass},
        {"a number is compared as a number", Equals("0", true), "0.000", Verdict::Pass},
        {"another number", Equals("0", true), "1", Verdict::Fail},
        {"a number expected, a text given", Equals("0", true), "none", Verdict::Inconclusive},
        {"a number expected, no value", Equals("0", true), "-999", Verdict::Inconclusive},
        {"the whole text matches", Matches("Spectr.*"), "Spectrum", Verdict::Pass},
        {"a part is not enough", Matches("pec"), "Spectrum", Verdict::Fail},
        {"nothing to match", Matches("Spectr.*"), "", Verdict::Fail},
    };
    for (const auto& c : cases)
    {
        const auto judgement = Judge(c.limit, c.value, "");
        EXPECT_EQ(judgement.verdict, c.expected) << c.what << ": " << judgement.reason;
        EXPECT_EQ(judgement.reason.empty(), c.expected == Verdict::Pass) << c.what;
    }
    EXPECT_EQ(DescribeLimit(Equals("0,\"No error\"", false)), "= \"0,\"No error\"\"");
    EXPECT_EQ(DescribeLimit(Matches("K1[0-9]")), "matches /K1[0-9]/");
}

TEST(VerdictTest, AReplyLimitJudgesReplyFieldsOnly)
{
    const auto reply = Equals("0", false);
    const ResultPlace anywhere{"Analyzer", 3, ""};
    EXPECT_TRUE(LimitApplies(reply, "ReplyMessage", anywhere, true));
    EXPECT_FALSE(LimitApplies(reply, "ReplyMessage", anywhere)) << "a result of the same name";
    EXPECT_FALSE(LimitApplies(Between(-4, -3), "Output Loss", anywhere, true));
}

TEST(VerdictTest, WorstOfOrdersPassInconclusiveFailErrorAborted)
{
    const Verdict order[] = {Verdict::None, Verdict::Pass,  Verdict::Inconclusive,
                             Verdict::Fail, Verdict::Error, Verdict::Aborted};
    for (std::size_t i = 0; i < std::size(order); ++i)
        for (std::size_t j = 0; j < std::size(order); ++j)
        {
            EXPECT_EQ(Worst(order[i], order[j]), order[std::max(i, j)]) << i << " " << j;
        }
    for (const auto v : order)
        EXPECT_EQ(ParseVerdict(VerdictText(v)), v);
}

TEST(VerdictTest, BlockStepAndLoopValuesNarrowALimit)
{
    Limit limit = Between(-4, -3);
    limit.block = "Analyzer";
    limit.step = 3;
    limit.where = {{"Frequency", "1950"}};
    const ResultPlace here{"Analyzer", 3, "Power=-10;Frequency=1950.0"};
    EXPECT_TRUE(LimitApplies(limit, "Output Loss", here)) << "1950 and 1950.0 are one value";
    EXPECT_FALSE(LimitApplies(limit, "Gain", here));
    EXPECT_FALSE(LimitApplies(limit, "Output Loss", {"Other", 3, "Frequency=1950"}));
    EXPECT_FALSE(LimitApplies(limit, "Output Loss", {"Analyzer", 4, "Frequency=1950"}));
    EXPECT_FALSE(LimitApplies(limit, "Output Loss", {"Analyzer", 3, "Frequency=1980"}));
    EXPECT_FALSE(LimitApplies(limit, "Output Loss", {"Analyzer", 3, ""})) << "not in the loop";
    EXPECT_TRUE(LimitApplies(Between(-4, -3), "Output Loss", {"Any", 9, "X=1"}));
}

TEST(VerdictTest, NumbersReadBackAsTheyWere)
{
    for (const double v : {0.1, -3.5, 1e-12, 123456789.0, -999.0})
        EXPECT_EQ(ParseNumber(FormatNumber(v)), v);
    EXPECT_EQ(DescribeLimits(-4, -3, "dB"), "-4 .. -3 dB");
    EXPECT_EQ(DescribeLimits(std::nullopt, 3, ""), "<= 3");
    EXPECT_FALSE(ParseNumber("1.5 dB"));
    EXPECT_FALSE(ParseNumber("0x10"));
}

} // namespace
