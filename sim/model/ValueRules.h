#pragma once
// Short forms of value descriptions for the rows of the command tree:
// Num(unit, default, min, max), Flag(default), Pick(choices, default), Text(default).

#include "sim/core/CommandTable.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Sim
{

inline ValueSpec Num(Unit unit, double initial,
                     double min = -std::numeric_limits<double>::infinity(),
                     double max = std::numeric_limits<double>::infinity())
{
    ValueSpec s;
    s.type = ValueType::Number;
    s.unit = unit;
    s.initial = initial;
    s.min = min;
    s.max = max;
    return s;
}

// A number that takes only the listed values; the error names them.
inline ValueSpec Steps(ValueSpec s, std::vector<double> values, std::string text)
{
    s.steps = std::move(values);
    s.stepsText = std::move(text);
    return s;
}

inline ValueSpec Flag(bool initial)
{
    ValueSpec s;
    s.type = ValueType::Bool;
    s.initial = initial;
    return s;
}

inline ValueSpec Pick(std::initializer_list<std::string_view> choices, std::string_view initial)
{
    ValueSpec s;
    s.type = ValueType::Choice;
    s.choices = MakeChoices(choices);
    s.initial = MakeChoice(initial).shortForm;
    return s;
}

inline ValueSpec Text(std::string initial = {})
{
    ValueSpec s;
    s.type = ValueType::Text;
    s.initial = std::move(initial);
    return s;
}

// One value for the instrument, not one per channel.
inline ValueSpec Global(ValueSpec s)
{
    s.global = true;
    return s;
}

// One value for the channel, whatever window or trace suffix is typed.
inline ValueSpec PerChannel(ValueSpec s)
{
    s.sharedSuffixes = true;
    return s;
}

} // namespace Tollmark::Varnock::Sim
