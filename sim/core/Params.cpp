// The parameter readers (numbers with units and MIN/MAX/DEF, booleans,
// strings, choices) and the forms values are answered in.

#include "sim/core/Params.h"

#include "sim/core/ScpiErrors.h"
#include "sim/core/ScpiSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tollmark::Varnock::Sim
{

bool ExpectParamCount(Context& ctx, const ProgramUnit& unit, std::size_t min, std::size_t max)
{
    if (unit.params.size() < min)
    {
        ctx.Error(MissingParameter, unit.header);
        return false;
    }
    if (unit.params.size() > max)
    {
        ctx.Error(ParameterNotAllowed, unit.header);
        return false;
    }
    return true;
}

std::optional<double> ReadNumber(Context& ctx, const Param& p, const ValueSpec& shape)
{
    double value = 0;
    if (p.kind == ParamKind::Character)
    {
        if (MnemonicMatches(p.text, "MINIMUM", "MIN") && std::isfinite(shape.min))
            return shape.min;
        if (MnemonicMatches(p.text, "MAXIMUM", "MAX") && std::isfinite(shape.max))
            return shape.max;
        if (MnemonicMatches(p.text, "DEFAULT", "DEF"))
            if (const double* d = std::get_if<double>(&shape.initial))
                return *d;
        ctx.Error(InvalidCharacterData, p.text);
        return std::nullopt;
    }
    if (p.kind != ParamKind::Numeric)
    {
        ctx.Error(DataTypeError, "number expected");
        return std::nullopt;
    }
    const auto factor = UnitMultiplier(shape.unit, p.suffix);
    if (!factor)
    {
        ctx.Error(shape.unit == Unit::None ? SuffixNotAllowed : InvalidSuffix, p.suffix);
        return std::nullopt;
    }
    value = p.number * *factor;
    if (value < shape.min || value > shape.max)
    {
        ctx.Error(DataOutOfRange, p.text);
        return std::nullopt;
    }
    if (!shape.steps.empty() &&
        std::find(shape.steps.begin(), shape.steps.end(), value) == shape.steps.end())
    {
        ctx.Error(IllegalParameterValue, p.text + " (" + shape.stepsText + ")");
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ReadBool(Context& ctx, const Param& p)
{
    if (p.kind == ParamKind::Numeric && p.suffix.empty())
        return std::lround(p.number) != 0;
    if (p.kind == ParamKind::Character)
    {
        if (MnemonicMatches(p.text, "ON", "ON"))
            return true;
        if (MnemonicMatches(p.text, "OFF", "OFF"))
            return false;
        ctx.Error(IllegalParameterValue, p.text);
        return std::nullopt;
    }
    ctx.Error(DataTypeError, "ON, OFF, 1 or 0 expected");
    return std::nullopt;
}

std::optional<std::string> ReadString(Context& ctx, const Param& p)
{
    if (p.kind != ParamKind::String)
    {
        ctx.Error(DataTypeError, "string expected");
        return std::nullopt;
    }
    return p.text;
}

std::optional<Choice> ReadChoice(Context& ctx, const Param& p, const std::vector<Choice>& choices)
{
    if (p.kind == ParamKind::Character)
    {
        for (const Choice& c : choices)
            if (MnemonicMatches(p.text, c.longForm, c.shortForm))
                return c;
        ctx.Error(IllegalParameterValue, p.text);
        return std::nullopt;
    }
    ctx.Error(DataTypeError, "character data expected");
    return std::nullopt;
}

std::optional<Value> ReadValue(Context& ctx, const Param& p, const ValueSpec& shape)
{
    switch (shape.type)
    {
    case ValueType::Number:
        if (auto v = ReadNumber(ctx, p, shape))
            return Value{*v};
        return std::nullopt;
    case ValueType::Bool:
        if (auto v = ReadBool(ctx, p))
            return Value{*v};
        return std::nullopt;
    case ValueType::Choice:
        if (auto v = ReadChoice(ctx, p, shape.choices))
            return Value{v->shortForm};
        return std::nullopt;
    case ValueType::Text:
        if (auto v = ReadString(ctx, p))
            return Value{*v};
        return std::nullopt;
    case ValueType::None:
        break;
    }
    ctx.Error(ParameterNotAllowed);
    return std::nullopt;
}

std::string FormatNumber(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (value == std::floor(value) && std::fabs(value) < 1e15)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", value);
    return buf;
}

std::string QuoteString(std::string_view text)
{
    std::string out = "'";
    for (char c : text)
    {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    out.push_back('\'');
    return out;
}

std::string FormatValue(const Value& value, const ValueSpec& shape)
{
    if (const double* d = std::get_if<double>(&value))
        return FormatNumber(*d);
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "1" : "0";
    const std::string& s = std::get<std::string>(value);
    return shape.type == ValueType::Choice ? s : QuoteString(s);
}

} // namespace Tollmark::Varnock::Sim
