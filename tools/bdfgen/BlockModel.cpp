#include "tools/bdfgen/BlockModel.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>

namespace bdfgen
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

class DocumentReader
{
public:
    explicit DocumentReader(std::string path) : path_(std::move(path)) {}

    BlockModel Read()
    {
        std::ifstream in(path_, std::ios::binary);
        if (!in)
            throw std::runtime_error(path_ + ": cannot open the definition document");
        text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const pugi::xml_parse_result parsed = document_.load_buffer(
            text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed)
            throw std::runtime_error(Where(parsed.offset) +
                                     "not a well-formed document: " + parsed.description());

        const pugi::xml_node block = document_.child("Block");
        if (!block)
            throw std::runtime_error(path_ + ": the root element must be Block");
        BlockModel model;
        model.blockId = RequiredIdentifier(block, "id");
        const pugi::xml_node ports = block.child("Ports");
        model.inPort = ports.child("InPort").attribute("id").value();
        model.outPort = ports.child("OutPort").attribute("id").value();

        model.provided = ReadFunctions(block.child("ProvidedFunctions"));
        if (model.provided.empty())
            throw std::runtime_error(Where(block) + "the block provides no function");
        model.required = ReadFunctions(block.child("RequiredFunctions"));
        for (const Function& f : model.required)
            if (!f.parameters.fields.empty())
                throw std::runtime_error(
                    path_ + ":" + std::to_string(f.line) +
                    ": a required function with parameters is not supported (" + f.id + ")");

        std::set<std::string> seen;
        for (pugi::xml_node p : block.child("DeviceParameter").children("Parameter"))
        {
            Field field = ReadField(p);
            if (field.type.kind == FieldKind::Int || field.type.kind == FieldKind::AnyLengthText)
                throw std::runtime_error(Where(p) + "device parameter " + field.id +
                                         ": only bool, double and fixed text types are supported");
            if (!seen.insert(field.id).second)
                throw std::runtime_error(Where(p) + "device parameter " + field.id +
                                         " is declared twice");
            model.deviceParameters.push_back(std::move(field));
        }
        return model;
    }

private:
    std::vector<Function> ReadFunctions(pugi::xml_node list)
    {
        std::vector<Function> functions;
        std::set<std::string> seen;
        for (pugi::xml_node node : list.children("Function"))
        {
            Function f;
            f.id = RequiredIdentifier(node, "id");
            f.line = Line(node.offset_debug());
            if (!seen.insert(f.id).second)
                throw std::runtime_error(Where(node) + "function " + f.id + " is declared twice");
            f.parameters.typeName = f.id + "Type";
            f.reply.typeName = "Reply" + f.id + "Type";
            f.parameters.fields = ReadFields(node, "Parameter", false);
            f.reply.fields = ReadFields(node, "Reply", true);
            Layout(f.parameters);
            Layout(f.reply);
            functions.push_back(std::move(f));
        }
        return functions;
    }

    std::vector<Field> ReadFields(pugi::xml_node function, const char* element, bool replies)
    {
        std::vector<Field> fields;
        std::set<std::string> seen;
        for (pugi::xml_node node : function.children(element))
        {
            Field field = ReadField(node);
            if (field.type.kind == FieldKind::AnyLengthText && !replies)
                throw std::runtime_error(Where(node) + field.id +
                                         ": a text of any length is allowed for replies only");
            if (!seen.insert(field.id).second)
                throw std::runtime_error(Where(node) + field.id + " is declared twice");
            fields.push_back(std::move(field));
        }
        const bool anyLength =
            std::any_of(fields.begin(), fields.end(),
                        [](const Field& f) { return f.type.kind == FieldKind::AnyLengthText; });
        if (anyLength && fields.size() != 1)
            throw std::runtime_error(Where(function) +
                                     "a reply with a text of any length must be the only reply");
        return fields;
    }

    Field ReadField(pugi::xml_node node)
    {
        Field field;
        field.id = RequiredIdentifier(node, "id");
        field.line = Line(node.offset_debug());
        const pugi::xml_attribute type = node.attribute("type");
        if (!type)
            throw std::runtime_error(Where(node) + field.id + " has no type");
        try
        {
            field.type = ParseFieldType(type.value());
        }
        catch (const std::runtime_error& e)
        {
            throw std::runtime_error(Where(node) + field.id + ": " + e.what());
        }
        if (const pugi::xml_attribute value = node.attribute("value"))
        {
            field.hasDefault = true;
            field.defaultValue = value.value();
        }
        if (field.type.kind == FieldKind::Text && field.defaultValue.size() >= field.type.width)
            throw std::runtime_error(Where(node) + "the default of " + field.id +
                                     " does not fit its " + std::to_string(field.type.width) +
                                     "-byte field");
        return field;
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

    std::string RequiredIdentifier(pugi::xml_node node, const char* attribute)
    {
        const std::string value = node.attribute(attribute).value();
        const bool valid =
            !value.empty() && !std::isdigit(static_cast<unsigned char>(value[0])) &&
            std::all_of(value.begin(), value.end(),
                        [](char c)
                        { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
        if (!valid)
            throw std::runtime_error(Where(node) + "<" + node.name() + "> needs an " + attribute +
                                     " that is a C++ identifier, not '" + value + "'");
        return value;
    }

    int Line(std::ptrdiff_t offset) const
    {
        if (offset < 0)
            return 0;
        const auto end = text_.begin() + std::min<std::ptrdiff_t>(offset, text_.size());
        return 1 + static_cast<int>(std::count(text_.begin(), end, '\n'));
    }
    std::string Where(std::ptrdiff_t offset) const
    {
        return path_ + ":" + std::to_string(Line(offset)) + ": ";
    }
    std::string Where(pugi::xml_node node) const { return Where(node.offset_debug()); }

    std::string path_;
    std::string text_;
    pugi::xml_document document_;
};

} // namespace

FieldType ParseFieldType(const std::string& documentType)
{
    FieldType type;
    type.documentType = documentType;
    if (documentType == "bool")
    {
        type.kind = FieldKind::Bool;
        type.width = 1;
        return type;
    }
    if (documentType == "int")
    {
        type.kind = FieldKind::Int;
        type.width = 4;
        return type;
    }
    if (documentType == "double")
    {
        type.kind = FieldKind::Double;
        type.width = 8;
        return type;
    }
    if (documentType == "char[...]")
    {
        type.kind = FieldKind::AnyLengthText;
        type.width = 2;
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
    return DocumentReader(path).Read();
}

} // namespace bdfgen
