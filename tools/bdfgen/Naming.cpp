// How document ids and types become C++ names, types and literals (Naming.h).
#include "tools/bdfgen/Naming.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Tollmark::Varnock::Bdfgen
{

std::string Ptr(const Record& record)
{
    return record.typeName + "Ptr";
}

std::string ArgumentType(const FieldType& type)
{
    switch (type.kind)
    {
    case FieldKind::Bool:
        return "bool";
    case FieldKind::Int:
        return "int";
    case FieldKind::Double:
        return "double";
    case FieldKind::Text:
    case FieldKind::AnyLengthText:
        return "const char*";
    }
    return "";
}

std::string ValueType(const FieldType& type)
{
    if (type.kind == FieldKind::Text || type.kind == FieldKind::AnyLengthText)
        return "std::string";
    return ArgumentType(type);
}

std::string MemberDeclaration(const Field& field)
{
    switch (field.type.kind)
    {
    case FieldKind::Bool:
        return "bool " + field.id + ";";
    case FieldKind::Int:
        return "std::int32_t " + field.id + ";";
    case FieldKind::Double:
        return "double " + field.id + ";";
    case FieldKind::Text:
        return "char " + field.id + "[" + field.type.capacityName + "];";
    case FieldKind::AnyLengthText:
        // The text, its terminator and one further byte; longer texts run on
        // past the declared array, up to the record's size.
        return "char " + field.id + "[2];";
    }
    return "";
}

std::string KindName(FieldKind kind)
{
    switch (kind)
    {
    case FieldKind::Bool:
        return "FieldKind::Bool";
    case FieldKind::Int:
        return "FieldKind::Int";
    case FieldKind::Double:
        return "FieldKind::Double";
    case FieldKind::Text:
        return "FieldKind::Text";
    case FieldKind::AnyLengthText:
        return "FieldKind::AnyLengthText";
    }
    return "";
}

std::string AccessName(FieldKind kind)
{
    switch (kind)
    {
    case FieldKind::Bool:
        return "Bool";
    case FieldKind::Int:
        return "Int";
    case FieldKind::Double:
        return "Double";
    case FieldKind::Text:
    case FieldKind::AnyLengthText:
        return "Text";
    }
    return "";
}

std::string ParameterList(const Record& record)
{
    std::string list;
    for (const Field& f : record.fields)
    {
        if (!list.empty())
            list += ", ";
        list += ArgumentType(f.type) + " " + f.id;
    }
    return list;
}

std::string ArgumentList(const Record& record)
{
    std::string list;
    for (const Field& f : record.fields)
    {
        if (!list.empty())
            list += ", ";
        list += f.id;
    }
    return list;
}

std::string StringLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '\\':
            literal += "\\\\";
            break;
        case '"':
            literal += "\\\"";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            literal += "\\r";
            break;
        case '\t':
            literal += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7f)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\%03o", c);
                literal += escaped;
            }
            else
                literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

std::string DefaultLiteral(const Field& field)
{
    const std::string& value = field.defaultValue;
    switch (field.type.kind)
    {
    case FieldKind::Bool:
        if (!field.hasDefault || value == "false" || value == "FALSE" || value == "False" ||
            value == "0")
            return "false";
        if (value == "true" || value == "TRUE" || value == "True" || value == "1")
            return "true";
        break;
    case FieldKind::Double:
    {
        if (!field.hasDefault)
            return "0.0";
        char* end = nullptr;
        const double parsed = std::strtod(value.c_str(), &end);
        if (!value.empty() && end && *end == '\0')
        {
            char literal[64];
            std::snprintf(literal, sizeof literal, "%.17g", parsed);
            std::string text = literal;
            if (text.find_first_of(".eEn") == std::string::npos)
                text += ".0";
            return text;
        }
        break;
    }
    case FieldKind::Text:
        if (value.size() >= field.type.width)
            throw std::runtime_error("line " + std::to_string(field.line) + ": the default of " +
                                     field.id + " does not fit its " +
                                     std::to_string(field.type.width) + "-byte field");
        return StringLiteral(value);
    default:
        break;
    }
    throw std::runtime_error("line " + std::to_string(field.line) + ": the default '" + value +
                             "' of " + field.id + " is not a " + field.type.documentType);
}

} // namespace Tollmark::Varnock::Bdfgen
