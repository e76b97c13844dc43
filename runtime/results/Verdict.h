#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Varnock::Runtime
{

// Ordered from best to worst: a step or run takes the worst of its parts.
enum class Verdict
{
    None, // nothing judged (a result without a limit)
    Pass,
    Inconclusive,
    Fail,
    Error,
    Aborted
};

const char* VerdictText(Verdict verdict); // "pass", ...; "" for None
std::optional<Verdict> ParseVerdict(std::string_view text);
Verdict Worst(Verdict a, Verdict b);

// What the block logs when it has no value to give.
inline constexpr double kNoValue = -999;

// A limit of a procedure's limits: section. `min` and `max` are inclusive.
// `block`, `step` (test-step id) and `where` (loop values) narrow the
// results it applies to; empty means any.
struct Limit
{
    std::string result;
    std::optional<double> min;
    std::optional<double> max;
    std::string unit;
    std::string block;
    std::optional<unsigned> step;
    std::vector<std::pair<std::string, std::string>> where;
    std::string origin; // file:line:column of the entry
};

// Where a result was logged, as far as a limit can narrow it.
struct ResultPlace
{
    std::string block;
    unsigned testStepId = 0;
    std::string loopValues; // "Frequency=1920;Power=-10"
};

bool LimitApplies(const Limit& limit, const std::string& name, const ResultPlace& place);

// The verdict of one logged value against its limit and why, when it is not a pass.
struct Judgement
{
    Verdict verdict = Verdict::None;
    std::string reason;
};
Judgement Judge(const Limit& limit, const std::string& value, const std::string& unit);

// A value text as a number: the whole text (surrounding blanks aside) must be
// one; "nan" reads as NaN. Nothing for any other text.
std::optional<double> ParseNumber(std::string_view text);

// "-4 .. -3 dB", ">= -4 dB", "<= -3 dB".
std::string DescribeLimits(std::optional<double> min, std::optional<double> max,
                           const std::string& unit);

// Shortest text that reads back as the same number.
std::string FormatNumber(double value);

} // namespace Varnock::Runtime
