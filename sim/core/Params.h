#pragma once
// Reading parameters against a value description. Each reader puts the
// matching error into the queue and answers nullopt when the parameter does
// not fit.

#include "sim/core/CommandTable.h"

#include <optional>
#include <string>

namespace Tollmark::Varnock::Sim
{

bool expectParamCount(Context& ctx, const ProgramUnit& unit, std::size_t min, std::size_t max);

std::optional<double> readNumber(Context& ctx, const Param& p, const ValueSpec& shape);
std::optional<bool> readBool(Context& ctx, const Param& p);
std::optional<std::string> readString(Context& ctx, const Param& p);
std::optional<Choice> readChoice(Context& ctx, const Param& p, const std::vector<Choice>& choices);
std::optional<Value> readValue(Context& ctx, const Param& p, const ValueSpec& shape);

// Response form of a value: NR1/NR3 numbers, 1/0, the short form of a choice, a quoted string.
std::string formatValue(const Value& value, const ValueSpec& shape);
std::string formatNumber(double value);
std::string quoteString(std::string_view text);

} // namespace Tollmark::Varnock::Sim
