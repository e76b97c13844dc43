// Verdicts: limits judging results and replies, and their texts.
#include "runtime/results/Verdict.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Tollmark::Varnock::Runtime
{
namespace
{

constexpr std::array<std::pair<Verdict, const char*>, 6> kVerdictTexts = {{
    {Verdict::None, ""},
    {Verdict::Pass, "pass"},
    {Verdict::Inconclusive, "inconclusive"},
    {Verdict::Fail, "fail"},
    {Verdict::Error, "error"},
    {Verdict::Aborted, "aborted"},
}};

// The value of VAR in "A=1;VAR=2", if it is there.
std::optional<std::string_view> LoopValue(std::string_view values, std::string_view name)
{
    while (!values.empty())
    {
        const auto end = values.find(';');
        const auto item = values.substr(0, end);
        const auto equals = item.find('=');
        if (equals != std::string_view::npos && item.substr(0, equals) == name)
            return item.substr(equals + 1);
        if (end == std::string_view::npos)
            break;
        values.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool SameLoopValue(std::string_view actual, const std::string& wanted)
{
    if (actual == wanted)
        return true;
    // 1950 and 1950.0 are one frequency.
    const auto a = ParseNumber(actual);
    const auto w = ParseNumber(wanted);
    return a && w && *a == *w;
}

} // namespace

const char* VerdictText(Verdict verdict)
{
    for (const auto& [v, text] : kVerdictTexts)
        if (v == verdict)
            return text;
    return "";
}

std::optional<Verdict> ParseVerdict(std::string_view text)
{
    for (const auto& [v, name] : kVerdictTexts)
        if (text == name)
            return v;
    return std::nullopt;
}

Verdict Worst(Verdict a, Verdict b)
{
    return a > b ? a : b;
}

bool LimitApplies(const Limit& limit, const std::string& name, const ResultPlace& place,
                  bool replyField)
{
    if (replyField ? limit.reply != name : !limit.reply.empty() || limit.result != name)
        return false;
    if (!limit.block.empty() && limit.block != place.block)
        return false;
    if (limit.step && *limit.step != place.testStepId)
        return false;
    for (const auto& [variable, value] : limit.where)
    {
        const auto actual = LoopValue(place.loopValues, variable);
        if (!actual || !SameLoopValue(*actual, value))
            return false;
    }
    return true;
}

std::optional<double> ParseNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Judgement Judge(const Limit& limit, const std::string& value, const std::string& unit)
{
    if (!limit.unit.empty() && !unit.empty() && limit.unit != unit)
        return {Verdict::Error, "the result is in " + unit + ", its limit in " + limit.unit};
    if (limit.equals && !limit.equalsNumber)
        return value == *limit.equals
                   ? Judgement{Verdict::Pass, ""}
                   : Judgement{Verdict::Fail, "\"" + value + "\" is not \"" + *limit.equals + "\""};
    if (limit.pattern)
        return std::regex_match(value, *limit.pattern)
                   ? Judgement{Verdict::Pass, ""}
                   : Judgement{Verdict::Fail,
                               "\"" + value + "\" does not match /" + limit.matches + "/"};
    const auto number = ParseNumber(value);
    if (!number)
        return {Verdict::Inconclusive,
                value.empty() ? "no value" : "\"" + value + "\" is not a number"};
    if (std::isnan(*number))
        return {Verdict::Inconclusive, "the value is NaN"};
    if (*number == kNoValue)
        return {Verdict::Inconclusive, "the block had no value (-999)"};
    if (limit.equalsNumber && *number != *limit.equalsNumber)
        return {Verdict::Fail, "not equal to " + FormatNumber(*limit.equalsNumber)};
    if (limit.min && *number < *limit.min)
        return {Verdict::Fail, "below the low limit"};
    if (limit.max && *number > *limit.max)
        return {Verdict::Fail, "above the high limit"};
    return {Verdict::Pass, ""};
}

std::string FormatNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string DescribeLimits(std::optional<double> min, std::optional<double> max,
                           const std::string& unit)
{
    const auto suffix = unit.empty() ? "" : " " + unit;
    if (min && max)
        return FormatNumber(*min) + " .. " + FormatNumber(*max) + suffix;
    if (min)
        return ">= " + FormatNumber(*min) + suffix;
    if (max)
        return "<= " + FormatNumber(*max) + suffix;
    return "no limit";
}

std::string DescribeLimit(const Limit& limit)
{
    if (limit.equalsNumber)
        return "= " + FormatNumber(*limit.equalsNumber) +
               (limit.unit.empty() ? "" : " " + limit.unit);
    if (limit.equals)
        return "= \"" + *limit.equals + "\"";
    if (!limit.matches.empty())
        return "matches /" + limit.matches + "/";
    return DescribeLimits(limit.min, limit.max, limit.unit);
}

} // namespace Tollmark::Varnock::Runtime
