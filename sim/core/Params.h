#pragma once
// Reading parameters against a value description. Each reader puts the
// matching error into the queue and answers nullopt when the parameter does
// not fit.

#include "sim/core/CommandTable.h"

#include <optional>
#include <string>

namespace Tollmark::Varnock::Sim
{

bool ExpectParamCount(Context& ctx, const ProgramUnit& unit, std::size_t min, std::size_t max);

std::optional<double> ReadNumber(Context& ctx, const Param& p, const ValueSpec& shape);
std::optional<bool> ReadBool(Context& ctx, const Param& p);
std::optional<std::string> ReadString(Context& ctx, const Param& p);
std::optional<Choice> ReadChoice(Context& ctx, const Param& p, const std::vector<Choice>& choices);
std::optional<Value> ReadValue(Context& ctx, const Param& p, const ValueSpec& shape);

// Response form of a value: NR1/NR3 numbers, 1/0, the short form of a choice, a quoted string.
std::string FormatValue(const Value& value, const ValueSpec& shape);
std::string FormatNumber(double value);
std::string QuoteString(std::string_view text);

} // namespace Tollmark::Varnock::Sim
