// Reads a block definition document (pugixml) into BlockDocument, with the
// line of every element, and refuses one that breaks its rules with the
// file, the line and the reason.
#include "toolkit/document/BlockDocument.h"

#include <pugixml.hpp>

#include <algorithm>

namespace Tollmark::Varnock::Toolkit::Document
{
namespace
{

// Serves one Read: xml_ owns the parsed tree, and text_ stays beside it because line numbers are
// counted in the original text. That text must outlive the reader.
class Reader
{
public:
    explicit Reader(std::string_view text) : text_(text) {}

    BlockDocument Read()
    {
        // Naming UTF-8 rules out detection and conversion, so the offsets pugixml reports are byte
        // positions in text_, as LineAt needs.
        const pugi::xml_parse_result parsed =
            xml_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed)
            throw DocumentError(LineAt(parsed.offset),
                                std::string("not a well-formed document: ") + parsed.description());
        const pugi::xml_node block = xml_.child("Block");
        if (!block)
            throw DocumentError(0, "the root element must be Block");

        BlockDocument document;
        document.blockId = block.attribute("id").as_string();
        document.description = block.attribute("description").as_string();
        document.blockLine = LineOf(block);
        // A missing element or attribute is no error from here on: pugixml hands back null
        // handles, whose children are null and whose as_string is "". Without Ports, both port ids
        // are simply empty.
        const pugi::xml_node ports = block.child("Ports");
        document.inPort = ports.child("InPort").attribute("id").as_string();
        document.outPort = ports.child("OutPort").attribute("id").as_string();
        document.provided = Functions(block.child("ProvidedFunctions"));
        document.required = Functions(block.child("RequiredFunctions"));
        for (const pugi::xml_node p : block.child("DeviceParameter").children("Parameter"))
            document.deviceParameters.push_back(Field(p));
        // The braces fill the entry by position, so this order must follow the order of its
        // members; swapped strings would still compile.
        for (const pugi::xml_node p : block.child("Device").child("Ports").children("Port"))
            document.devicePorts.push_back(
                {p.attribute("id").as_string(), p.attribute("name").as_string(),
                 p.attribute("type").as_string(), p.attribute("direction").as_string()});
        for (const pugi::xml_node r : block.child("Results").children("Result"))
            document.results.push_back({r.attribute("id").as_string(),
                                        r.attribute("restype").as_string(),
                                        r.attribute("type").as_string()});
        return document;
    }

private:
    std::vector<FunctionEntry> Functions(pugi::xml_node list)
    {
        std::vector<FunctionEntry> functions;
        for (const pugi::xml_node node : list.children("Function"))
        {
            FunctionEntry function;
            function.id = node.attribute("id").as_string();
            function.name = node.attribute("name").as_string();
            function.description = node.attribute("description").as_string();
            function.details = node.child("Details").text().as_string();
            function.line = LineOf(node);
            for (const pugi::xml_node p : node.children("Parameter"))
                function.parameters.push_back(Field(p));
            for (const pugi::xml_node r : node.children("Reply"))
                function.replies.push_back(Field(r));
            functions.push_back(std::move(function));
        }
        return functions;
    }

    FieldEntry Field(pugi::xml_node node)
    {
        FieldEntry field;
        field.id = node.attribute("id").as_string();
        field.name = node.attribute("name").as_string();
        const pugi::xml_attribute type = node.attribute("type");
        // empty() on an attribute asks whether it is absent, not whether its value is blank:
        // type="" gives hasType true with an empty type.
        field.hasType = !type.empty();
        field.type = type.as_string();
        field.defaultValue = Optional(node, "value");
        field.description = node.attribute("description").as_string();
        field.unit = node.attribute("unit").as_string();
        field.min = Optional(node, "min");
        field.max = Optional(node, "max");
        field.stringFormat = node.attribute("stringformat").as_string();
        field.pattern = node.attribute("regex").as_string();
        field.patternMessage = node.attribute("errmsg").as_string();
        for (const pugi::xml_node item : node.child("enum").children("item"))
            field.choices.push_back({item.attribute("value").as_string(), item.text().as_string()});
        field.line = LineOf(node);
        return field;
    }

    // Keeps an absent attribute apart from a blank one: no min gives nullopt, min="" gives an
    // empty string.
    static std::optional<std::string> Optional(pugi::xml_node node, const char* attribute)
    {
        const pugi::xml_attribute value = node.attribute(attribute);
        if (!value)
            return std::nullopt;
        return std::string(value.as_string());
    }

    int LineAt(std::ptrdiff_t offset) const
    {
        if (offset < 0)
            return 0;
        const auto end = text_.begin() + std::min<std::ptrdiff_t>(offset, text_.size());
        return 1 + static_cast<int>(std::count(text_.begin(), end, '\n'));
    }
    // offset_debug gives -1 when it has no position for the node, which LineAt turns into 0.
    int LineOf(pugi::xml_node node) const { return LineAt(node.offset_debug()); }

    std::string_view text_;
    pugi::xml_document xml_;
};

} // namespace

BlockDocument ReadBlockDocument(std::string_view text)
{
    // The reader and its tree are gone once this statement ends, so the document returned must
    // hold copies and never pointers from as_string.
    return Reader(text).Read();
}

} // namespace Tollmark::Varnock::Toolkit::Document
