// Unit suffixes turned into multipliers of the base unit.

#include "sim/core/Units.h"

#include <array>
#include <utility>

namespace Tollmark::Varnock::Sim
{
namespace
{
constexpr std::array<std::pair<std::string_view, double>, 12> kPrefixes{{
    {"EX", 1e18},
    {"PE", 1e15},
    {"T", 1e12},
    {"G", 1e9},
    {"MA", 1e6},
    {"K", 1e3},
    {"M", 1e-3},
    {"U", 1e-6},
    {"N", 1e-9},
    {"P", 1e-12},
    {"F", 1e-15},
    {"A", 1e-18},
}};

std::optional<double> WithPrefix(std::string_view suffix, std::string_view base)
{
    if (suffix == base)
        return 1.0;
    if (suffix.size() <= base.size() || suffix.substr(suffix.size() - base.size()) != base)
        return std::nullopt;
    const std::string_view prefix = suffix.substr(0, suffix.size() - base.size());
    for (const auto& [p, factor] : kPrefixes)
        if (p == prefix)
            return factor;
    return std::nullopt;
}
} // namespace

std::optional<double> UnitMultiplier(Unit unit, std::string_view s)
{
    if (s.empty())
        return 1.0;
    switch (unit)
    {
    case Unit::None:
        return std::nullopt;
    case Unit::Hertz:
        if (s == "MHZ")
            return 1e6;
        return WithPrefix(s, "HZ");
    case Unit::Second:
        return WithPrefix(s, "S");
    case Unit::Decibel:
        if (s == "DB" || s == "DBM")
            return 1.0;
        return std::nullopt;
    case Unit::Ohm:
        if (s == "MOHM")
            return 1e6;
        return WithPrefix(s, "OHM");
    case Unit::Volt:
        return WithPrefix(s, "V");
    case Unit::Percent:
        return s == "PCT" ? std::optional<double>(1.0) : std::nullopt;
    case Unit::Degree:
        return s == "DEG" ? std::optional<double>(1.0) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace Tollmark::Varnock::Sim
