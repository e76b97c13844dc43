// A block's catalogue from its definition document, and the check of a
// value against a parameter's rule.
#include "runtime/procedure/BlockCatalogue.h"

#include "runtime/procedure/BoundedRegex.h"
#include "toolkit/document/BlockDocument.h"

#include <charconv>
#include <cmath>
#include <regex>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

constexpr std::size_t kLongNameLength = 255;
constexpr std::size_t kShortNameLength = 30;

std::optional<double> ParseNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '+'))
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Format(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

namespace Doc = Tollmark::Varnock::Toolkit::Document;

ParameterRule ReadRule(const Doc::FieldEntry& entry)
{
    ParameterRule rule;
    rule.id = entry.id;
    rule.type = entry.type;
    const std::string_view type = rule.type;
    if (type == "bool")
        rule.kind = ParameterRule::Kind::Bool;
    else if (type == "int")
        rule.kind = ParameterRule::Kind::Int;
    else if (type == "double")
        rule.kind = ParameterRule::Kind::Double;
    else if (type.ends_with("[LONGNAMELENGTH]"))
        rule.capacity = kLongNameLength;
    else if (type.ends_with("[SHORTNAMELENGTH]"))
        rule.capacity = kShortNameLength;
    else if (type.starts_with("char["))
        rule.capacity = 0; // any length (replies)
    else
        throw CatalogueError("definition document: parameter " + rule.id + " has unknown type \"" +
                             rule.type + "\"");
    rule.defaultValue = entry.defaultValue;
    rule.unit = entry.unit;
    if (entry.min)
        rule.min = ParseNumber(*entry.min);
    if (entry.max)
        rule.max = ParseNumber(*entry.max);
    rule.pattern = entry.pattern;
    rule.patternMessage = entry.patternMessage;
    for (const Doc::Choice& choice : entry.choices)
        rule.choices.push_back(choice.value);
    return rule;
}

std::vector<FunctionRule> ReadFunctions(const std::vector<Doc::FunctionEntry>& list)
{
    std::vector<FunctionRule> functions;
    for (const Doc::FunctionEntry& function : list)
    {
        FunctionRule rule;
        rule.id = function.id;
        for (const Doc::FieldEntry& reply : function.replies)
            rule.replies.push_back(ReadRule(reply));
        for (const Doc::FieldEntry& parameter : function.parameters)
            rule.parameters.push_back(ReadRule(parameter));
        functions.push_back(std::move(rule));
    }
    return functions;
}

template <typename Rules> auto FindById(const Rules& rules, std::string_view id)
{
    for (const auto& rule : rules)
        if (rule.id == id)
            return &rule;
    return static_cast<decltype(&rules.front())>(nullptr);
}

} // namespace

std::optional<bool> ParseBool(std::string_view text)
{
    if (text == "true" || text == "TRUE" || text == "True" || text == "1")
        return true;
    if (text == "false" || text == "FALSE" || text == "False" || text == "0")
        return false;
    return std::nullopt;
}

std::string ParameterRule::Check(const std::string& value) const
{
    const auto inLimits = [this](double number)
    {
        if ((min && number < *min) || (max && number > *max))
            throw CatalogueError(Format(number) + " is outside the limits " +
                                 (min ? Format(*min) : "-inf") + " to " +
                                 (max ? Format(*max) : "inf"));
    };
    std::string checked = value;
    switch (kind)
    {
    case Kind::Bool:
    {
        const auto flag = ParseBool(value);
        if (!flag)
            throw CatalogueError("\"" + value + "\" is not a bool (true or false)");
        checked = *flag ? "true" : "false";
        break;
    }
    case Kind::Int:
    {
        long long number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
            number < INT32_MIN || number > INT32_MAX)
            throw CatalogueError("\"" + value + "\" is not an int");
        inLimits(static_cast<double>(number));
        break;
    }
    case Kind::Double:
    {
        const auto number = ParseNumber(value);
        if (!number || !std::isfinite(*number))
            throw CatalogueError("\"" + value + "\" is not a number");
        inLimits(*number);
        break;
    }
    case Kind::Text:
        if (capacity != 0 && value.size() >= capacity)
            throw CatalogueError("the text has " + std::to_string(value.size()) +
                                 " bytes; the field holds at most " + std::to_string(capacity - 1));
        if (value.find('\0') != std::string::npos)
            throw CatalogueError("the text holds a NUL character");
        break;
    }
    if (!choices.empty())
    {
        bool found = false;
        for (const auto& choice : choices)
            found = found || choice == checked;
        if (!found)
        {
            std::string list;
            for (const auto& choice : choices)
                list += (list.empty() ? "" : ", ") + choice;
            throw CatalogueError("\"" + value + "\" is not one of " + list);
        }
    }
    if (!pattern.empty())
    {
        bool matches = false;
        try
        {
            matches = std::regex_search(checked, CompileBoundedRegex(pattern));
        }
        catch (const std::regex_error&)
        {
            throw CatalogueError("the definition document's pattern \"" + pattern +
                                 "\" cannot be used");
        }
        if (!matches)
            throw CatalogueError("\"" + value + "\" does not match " + pattern +
                                 (patternMessage.empty() ? "" : " (" + patternMessage + ")"));
    }
    return checked;
}

const ParameterRule* FunctionRule::Parameter(std::string_view id) const
{
    return FindById(parameters, id);
}

BlockCatalogue BlockCatalogue::Parse(std::string_view document)
{
    Doc::BlockDocument read;
    try
    {
        read = Doc::ReadBlockDocument(document);
    }
    catch (const Doc::DocumentError& e)
    {
        throw CatalogueError("definition document: " +
                             (e.Line() > 0 ? "line " + std::to_string(e.Line()) + ": " : "") +
                             e.what());
    }
    BlockCatalogue catalogue;
    catalogue.functions_ = ReadFunctions(read.provided);
    catalogue.required_ = ReadFunctions(read.required);
    for (const Doc::FieldEntry& parameter : read.deviceParameters)
        catalogue.deviceParameters_.push_back(ReadRule(parameter));
    if (catalogue.functions_.empty())
        throw CatalogueError("definition document: no provided functions");
    catalogue.document_ = std::move(read);
    return catalogue;
}

const FunctionRule* BlockCatalogue::Function(std::string_view id) const
{
    return FindById(functions_, id);
}

const FunctionRule* BlockCatalogue::RequiredFunction(std::string_view id) const
{
    return FindById(required_, id);
}

} // namespace Tollmark::Varnock::Runtime
