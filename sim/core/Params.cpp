#include "sim/core/Params.h"

#include "sim/core/ScpiErrors.h"
#include "sim/core/ScpiSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tollmark::Varnock::Sim
{

bool expectParamCount(Context& ctx, const ProgramUnit& unit, std::size_t min, std::size_t max)
{
    if (unit.params.size() < min)
    {
        ctx.error(MissingParameter, unit.header);
        return false;
    }
    if (unit.params.size() > max)
    {
        ctx.error(ParameterNotAllowed, unit.header);
        return false;
    }
    return true;
}

std::optional<double> readNumber(Context& ctx, const Param& p, const ValueSpec& shape)
{
    double value = 0;
    if (p.kind == ParamKind::Character)
    {
        if (mnemonicMatches(p.text, "MINIMUM", "MIN") && std::isfinite(shape.min))
            return shape.min;
        if (mnemonicMatches(p.text, "MAXIMUM", "MAX") && std::isfinite(shape.max))
            return shape.max;
        if (mnemonicMatches(p.text, "DEFAULT", "DEF"))
            if (const double* d = std::get_if<double>(&shape.initial))
                return *d;
        ctx.error(InvalidCharacterData, p.text);
        return std::nullopt;
    }
    if (p.kind != ParamKind::Numeric)
    {
        ctx.error(DataTypeError, "number expected");
        return std::nullopt;
    }
    const auto factor = unitMultiplier(shape.unit, p.suffix);
    if (!factor)
    {
        ctx.error(shape.unit == Unit::None ? SuffixNotAllowed : InvalidSuffix, p.suffix);
        return std::nullopt;
    }
    value = p.number * *factor;
    if (value < shape.min || value > shape.max)
    {
        ctx.error(DataOutOfRange, p.text);
        return std::nullopt;
    }
    if (!shape.steps.empty() &&
        std::find(shape.steps.begin(), shape.steps.end(), value) == shape.steps.end())
    {
        ctx.error(IllegalParameterValue, p.text + " (" + shape.stepsText + ")");
        return std::nullopt;
    }
    return value;
}

std::optional<bool> readBool(Context& ctx, const Param& p)
{
    if (p.kind == ParamKind::Numeric && p.suffix.empty())
        return std::lround(p.number) != 0;
    if (p.kind == ParamKind::Character)
    {
        if (mnemonicMatches(p.text, "ON", "ON"))
            return true;
        if (mnemonicMatches(p.text, "OFF", "OFF"))
            return false;
        ctx.error(IllegalParameterValue, p.text);
        return std::nullopt;
    }
    ctx.error(DataTypeError, "ON, OFF, 1 or 0 expected");
    return std::nullopt;
}

std::optional<std::string> readString(Context& ctx, const Param& p)
{
    if (p.kind != ParamKind::String)
    {
        ctx.error(DataTypeError, "string expected");
        return std::nullopt;
    }
    return p.text;
}

std::optional<Choice> readChoice(Context& ctx, const Param& p, const std::vector<Choice>& choices)
{
    if (p.kind == ParamKind::Character)
    {
        for (const Choice& c : choices)
            if (mnemonicMatches(p.text, c.longForm, c.shortForm))
                return c;
        ctx.error(IllegalParameterValue, p.text);
        return std::nullopt;
    }
    ctx.error(DataTypeError, "character data expected");
    return std::nullopt;
}

std::optional<Value> readValue(Context& ctx, const Param& p, const ValueSpec& shape)
{
    switch (shape.type)
    {
    case ValueType::Number:
        if (auto v = readNumber(ctx, p, shape))
            return Value{*v};
        return std::nullopt;
    case ValueType::Bool:
        if (auto v = readBool(ctx, p))
            return Value{*v};
        return std::nullopt;
    case ValueType::Choice:
        if (auto v = readChoice(ctx, p, shape.choices))
            return Value{v->shortForm};
        return std::nullopt;
    case ValueType::Text:
        if (auto v = readString(ctx, p))
            return Value{*v};
        return std::nullopt;
    case ValueType::None:
        break;
    }
    ctx.error(ParameterNotAllowed);
    return std::nullopt;
}

std::string formatNumber(double value)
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

std::string quoteString(std::string_view text)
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

std::string formatValue(const Value& value, const ValueSpec& shape)
{
    if (const double* d = std::get_if<double>(&value))
        return formatNumber(*d);
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "1" : "0";
    const std::string& s = std::get<std::string>(value);
    return shape.type == ValueType::Choice ? s : quoteString(s);
}

} // namespace Tollmark::Varnock::Sim
