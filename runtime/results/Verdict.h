// Verdicts, limits and the judging of a result by its limit.
#pragma once

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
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

// A limit of a procedure's limits: section, on a result or (with `reply`)
// on a reply field of the steps it applies to. `min` and `max` are
// inclusive; `equals` compares a number numerically (`equalsNumber`) or a
// text exactly; `matches` must match the whole text. `block`, `step`
// (test-step id) and `where` (loop values) narrow what it applies to;
// empty means any.
struct Limit
{
    std::string result;
    std::string reply; // a reply field instead of a result
    std::optional<double> min;
    std::optional<double> max;
    std::optional<std::string> equals;
    std::optional<double> equalsNumber; // when `equals` is written as a number
    std::string matches;                // the regular expression as written
    std::shared_ptr<const std::regex> pattern;
    std::string unit;
    std::string block;
    std::optional<unsigned> step;
    std::string stepName; // `step` as written: a test-step id or a label
    std::vector<std::pair<std::string, std::string>> where;
    std::string origin; // file:line:column of the entry
    int line = 0;       // of the entry, 1-based
    int column = 0;

    // The result name or reply field it judges.
    const std::string& Subject() const { return reply.empty() ? result : reply; }
};

// Where a result was logged, as far as a limit can narrow it.
struct ResultPlace
{
    std::string block;
    unsigned testStepId = 0;
    std::string loopValues; // "Frequency=1920;Power=-10"
};

// Whether `limit` judges the result `name` (or, with `replyField`, the
// reply field `name`) logged at `place`.
bool LimitApplies(const Limit& limit, const std::string& name, const ResultPlace& place,
                  bool replyField = false);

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
// What a limit expects: its bounds, "= 0,\"No error\"" or "matches /^K/".
std::string DescribeLimit(const Limit& limit);

// Shortest text that reads back as the same number.
std::string FormatNumber(double value);

} // namespace Tollmark::Varnock::Runtime
