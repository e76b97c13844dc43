#pragma once
// Unit suffixes of numeric parameters: a base unit per quantity and the SCPI
// multiplier prefixes (M is milli; MA and the special MHZ and MOHM are mega).

#include <optional>
#include <string_view>

namespace Tollmark::Varnock::Sim
{

enum class Unit
{
    None,    // no suffix allowed
    Hertz,   // HZ with prefixes
    Second,  // S with prefixes
    Decibel, // DB or DBM (levels and ratios share one number line here)
    Ohm,
    Volt,
    Percent, // PCT
    Degree,  // DEG
};

// Multiplier that brings a value with this suffix to the base unit; nullopt
// when the suffix does not belong to the unit. An empty suffix gives 1.
std::optional<double> UnitMultiplier(Unit unit, std::string_view upperSuffix);

} // namespace Tollmark::Varnock::Sim
