// The definition document read into the generator's model: types, layout, limits,
// and the refusals of what cannot become code.
#include "tools/bdfgen/BlockModel.h"

#include "toolkit/document/BlockDocument.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>

namespace Tollmark::Varnock::Bdfgen
{
namespace
{

constexpr std::size_t kLongNameLength = 255;
constexpr std::size_t kShortNameLength = 30;

struct TextTypeEntry
{
    const char* documentType;
    std::size_t capacity;
    const char* capacityName;
};

// Every text type the document may use for a fixed-capacity field.
constexpr TextTypeEntry kTextTypes[] = {
    {"char[SHORTNAMELENGTH]", kShortNameLength, "SHORTNAMELENGTH"},
    {"char[LONGNAMELENGTH]", kLongNameLength, "LONGNAMELENGTH"},
    {"VISA_Resource[LONGNAMELENGTH]", kLongNameLength, "LONGNAMELENGTH"},
    {"SCPI_Command[LONGNAMELENGTH]", kLongNameLength, "LONGNAMELENGTH"},
    {"RF_Path[LONGNAMELENGTH]", kLongNameLength, "LONGNAMELENGTH"},
};

// The value types: their kind and width in a record.
struct ValueTypeEntry
{
    const char* documentType;
    FieldKind kind;
    std::size_t width;
};
constexpr ValueTypeEntry kValueTypes[] = {
    {"bool", FieldKind::Bool, 1},
    {"int", FieldKind::Int, 4},
    {"double", FieldKind::Double, 8},
    {"char[...]", FieldKind::AnyLengthText, 2},
};

namespace Doc = Tollmark::Varnock::Toolkit::Document;

// The C++ literal of a limit of an int or double field, or "" when the text
// is not a plain decimal number of that type (or an int out of range).
std::string LimitLiteral(FieldKind kind, const std::string& text)
{
    static const std::regex kInteger("[+-]?[0-9]+");
    static const std::regex kDecimal("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    if (kind == FieldKind::Int)
    {
        if (!std::regex_match(text, kInteger))
            return "";
        errno = 0;
        const long long value = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
            return "";
        return std::to_string(value); // no leading zeros: "010" would be octal
    }
    if (!std::regex_match(text, kDecimal))
        return "";
    // "10" alone would be an int literal, "010" an octal one.
    return text.find_first_of(".eE") == std::string::npos ? text + ".0" : text;
}

// Turns the document as read into the generator's model, refusing with the
// line whatever cannot become code.
class ModelBuilder
{
public:
    explicit ModelBuilder(std::string path) : path_(std::move(path)) {}

    BlockModel Build()
    {
        std::ifstream in(path_, std::ios::binary);
        if (!in)
            throw std::runtime_error(path_ + ": cannot open the definition document");
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        Doc::BlockDocument document;
        try
        {
            document = Doc::ReadBlockDocument(text);
        }
        catch (const Doc::DocumentError& e)
        {
            throw std::runtime_error(e.Line() > 0 ? Where(e.Line()) + e.what()
                                                  : path_ + ": " + e.what());
        }

        BlockModel model;
        model.blockId = RequiredIdentifier(document.blockId, "Block", "id", document.blockLine);
        model.inPort = document.inPort;
        model.outPort = document.outPort;

        model.provided = ReadFunctions(document.provided);
        if (model.provided.empty())
            throw std::runtime_error(Where(document.blockLine) + "the block provides no function");
        model.required = ReadFunctions(document.required);
        for (const Function& f : model.required)
            if (!f.parameters.fields.empty())
                throw std::runtime_error(
                    path_ + ":" + std::to_string(f.line) +
                    ": a required function with parameters is not supported (" + f.id + ")");

        std::set<std::string> seen;
        for (const Doc::FieldEntry& p : document.deviceParameters)
        {
            Field field = ReadField(p, "Parameter");
            if (field.type.kind == FieldKind::Int || field.type.kind == FieldKind::AnyLengthText)
                throw std::runtime_error(Where(p.line) + "device parameter " + field.id +
                                         ": only bool, double and fixed text types are supported");
            if (!seen.insert(field.id).second)
                throw std::runtime_error(Where(p.line) + "device parameter " + field.id +
                                         " is declared twice");
            model.deviceParameters.push_back(std::move(field));
        }
        return model;
    }

private:
    std::vector<Function> ReadFunctions(const std::vector<Doc::FunctionEntry>& list)
    {
        std::vector<Function> functions;
        std::set<std::string> seen;
        for (const Doc::FunctionEntry& entry : list)
        {
            Function f;
            f.id = RequiredIdentifier(entry.id, "Function", "id", entry.line);
            f.line = entry.line;
            if (!seen.insert(f.id).second)
                throw std::runtime_error(Where(entry.line) + "function " + f.id +
                                         " is declared twice");
            f.parameters.typeName = f.id + "Type";
            f.reply.typeName = "Reply" + f.id + "Type";
            f.parameters.fields = ReadFields(entry, entry.parameters, "Parameter", false);
            f.reply.fields = ReadFields(entry, entry.replies, "Reply", true);
            Layout(f.parameters);
            Layout(f.reply);
            functions.push_back(std::move(f));
        }
        return functions;
    }

    std::vector<Field> ReadFields(const Doc::FunctionEntry& function,
                                  const std::vector<Doc::FieldEntry>& entries, const char* element,
                                  bool replies)
    {
        std::vector<Field> fields;
        std::set<std::string> seen;
        for (const Doc::FieldEntry& entry : entries)
        {
            Field field = ReadField(entry, element);
            if (field.type.kind == FieldKind::AnyLengthText && !replies)
                throw std::runtime_error(Where(entry.line) + field.id +
                                         ": a text of any length is allowed for replies only");
            if (!seen.insert(field.id).second)
                throw std::runtime_error(Where(entry.line) + field.id + " is declared twice");
            fields.push_back(std::move(field));
        }
        const bool anyLength =
            std::any_of(fields.begin(), fields.end(),
                        [](const Field& f) { return f.type.kind == FieldKind::AnyLengthText; });
        if (anyLength && fields.size() != 1)
            throw std::runtime_error(Where(function.line) +
                                     "a reply with a text of any length must be the only reply");
        return fields;
    }

    Field ReadField(const Doc::FieldEntry& entry, const char* element)
    {
        Field field;
        field.id = RequiredIdentifier(entry.id, element, "id", entry.line);
        field.line = entry.line;
        if (!entry.hasType)
            throw std::runtime_error(Where(entry.line) + field.id + " has no type");
        try
        {
            field.type = ParseFieldType(entry.type);
        }
        catch (const std::runtime_error& e)
        {
            throw std::runtime_error(Where(entry.line) + field.id + ": " + e.what());
        }
        if (entry.defaultValue)
        {
            field.hasDefault = true;
            field.defaultValue = *entry.defaultValue;
        }
        if (field.type.kind == FieldKind::Text && field.defaultValue.size() >= field.type.width)
            throw std::runtime_error(Where(entry.line) + "the default of " + field.id +
                                     " does not fit its " + std::to_string(field.type.width) +
                                     "-byte field");
        field.unit = entry.unit;
        if (field.type.kind == FieldKind::Int || field.type.kind == FieldKind::Double)
        {
            field.minLiteral = Limit(field, "min", entry.min);
            field.maxLiteral = Limit(field, "max", entry.max);
        }
        return field;
    }

    // A limit of a number field as a literal of its type; refused with the
    // line when the document's text is not such a number.
    std::string Limit(const Field& field, const char* attribute,
                      const std::optional<std::string>& text)
    {
        if (!text)
            return "";
        const std::string literal = LimitLiteral(field.type.kind, *text);
        if (literal.empty())
            throw std::runtime_error(Where(field.line) + field.id + ": the " + attribute + " '" +
                                     *text + "' is not a number of type " +
                                     field.type.documentType);
        return literal;
    }

    static void Layout(Record& record)
    {
        std::size_t offset = 0;
        for (Field& f : record.fields)
        {
            f.offset = offset;
            offset += f.type.width;
        }
        record.payloadSize = record.fields.empty() ? 1 : offset;
    }

    std::string RequiredIdentifier(const std::string& value, const char* element,
                                   const char* attribute, int line)
    {
        const bool valid =
            !value.empty() && !std::isdigit(static_cast<unsigned char>(value[0])) &&
            std::all_of(value.begin(), value.end(),
                        [](char c)
                        { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
        if (!valid)
            throw std::runtime_error(Where(line) + "<" + element + "> needs an " + attribute +
                                     " that is a C++ identifier, not '" + value + "'");
        return value;
    }

    std::string Where(int line) const { return path_ + ":" + std::to_string(line) + ": "; }

    std::string path_;
};

} // namespace

FieldType ParseFieldType(const std::string& documentType)
{
    FieldType type;
    type.documentType = documentType;
    for (const ValueTypeEntry& entry : kValueTypes)
        if (documentType == entry.documentType)
        {
            type.kind = entry.kind;
            type.width = entry.width;
            return type;
        }
    for (const TextTypeEntry& entry : kTextTypes)
        if (documentType == entry.documentType)
        {
            type.kind = FieldKind::Text;
            type.width = entry.capacity;
            type.capacityName = entry.capacityName;
            return type;
        }
    throw std::runtime_error("unknown field type '" + documentType + "'");
}

BlockModel LoadBlockModel(const std::string& path)
{
    return ModelBuilder(path).Build();
}

} // namespace Tollmark::Varnock::Bdfgen
