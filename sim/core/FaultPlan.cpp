// Fault rules looked up by the command entry a header matches, and the
// durations of the fault switches ("300ms", "2s").

#include "sim/core/FaultPlan.h"

#include "sim/core/CommandTable.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace Tollmark::Varnock::Sim
{

FaultRule& FaultPlan::Rule(const CommandTable& table, std::string_view header)
{
    MessageReader reader(header);
    ProgramUnit unit;
    std::optional<ParseError> error;
    if (!reader.Next(unit, error) || unit.empty || !unit.params.empty() || !reader.AtEnd())
        throw std::invalid_argument("not a single header: '" + std::string(header) + "'");
    const MatchResult match = table.Match(unit.path, unit.common);
    if (match.entry == nullptr)
        throw std::invalid_argument("unknown header: '" + std::string(header) + "'");
    return rules_[{match.entry, unit.query}];
}

FaultRule* FaultPlan::Find(const CommandEntry* entry, bool query)
{
    if (rules_.empty())
        return nullptr;
    const auto it = rules_.find({entry, query});
    return it == rules_.end() ? nullptr : &it->second;
}

std::chrono::milliseconds ParseDuration(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value) || value < 0)
        throw std::invalid_argument("bad duration '" + std::string(text) + "'");
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    double factor = 0;
    if (unit.empty() || unit == "ms")
        factor = 1;
    else if (unit == "s")
        factor = 1000;
    else if (unit == "us")
        factor = 0.001;
    else
        throw std::invalid_argument("bad duration unit in '" + std::string(text) + "' (ms, s, us)");
    // Far beyond any range a caller allows, and far inside what the count holds.
    constexpr double kLongestMs = 1e15;
    if (value * factor > kLongestMs)
        throw std::invalid_argument("duration '" + std::string(text) + "' is too long");
    return std::chrono::milliseconds(static_cast<long long>(value * factor + 0.5));
}

} // namespace Tollmark::Varnock::Sim
