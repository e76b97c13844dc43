// The loop variables of a plan: ${VAR} in a value, substituted per
// iteration, and the variables and call context one iteration of a loop or
// repeat runs with.
#pragma once

#include "runtime/procedure/Procedure.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// Name → value, innermost loop last.
using LoopVariables = std::vector<std::pair<std::string, std::string>>;

bool HasVariable(const std::string& text);

// The text with every ${VAR} replaced; nullopt with `problem` set when a
// variable is unknown or a ${ is not closed.
std::optional<std::string> Substitute(const std::string& text, const LoopVariables& vars,
                                      std::string& problem);

// The variables of iteration `index` of a loop: its own replace outer ones
// of the same name.
LoopVariables IterationVariables(const LoopVariables& outer, const PlanNode& loop,
                                 std::size_t index);

// The context of iteration `i` (from 0) of a loop or repeat.
CallContext IterationContext(const CallContext& context, const PlanNode& node, std::uint64_t i,
                             const LoopVariables& inner);

// Step counts stop at the largest number instead of wrapping.
inline std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

inline std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

} // namespace Tollmark::Varnock::Runtime
