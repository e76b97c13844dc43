// The block definition document as it stands: the block and its ports, the
// provided and required functions with their parameters and replies, the
// device parameters, the device's connectors and the results. Texts are kept
// as the document writes them; what a reader makes of a type or a default is
// its own (the generator lays out records, the runtime checks values).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Toolkit::Document
{

// A document that cannot be read; line is 0 when no line applies.
class DocumentError : public std::runtime_error
{
public:
    DocumentError(int line, const std::string& text) : std::runtime_error(text), line_(line) {}
    int Line() const { return line_; }

private:
    int line_;
};

struct Choice
{
    std::string value;
    std::string label;
};

// A parameter, reply or device parameter.
struct FieldEntry
{
    std::string id;
    std::string name;
    std::string type; // the document's type text, e.g. "char[SHORTNAMELENGTH]"
    std::optional<std::string> defaultValue;
    std::string description;
    std::string unit;
    std::optional<std::string> min;
    std::optional<std::string> max;
    std::string stringFormat;
    std::string pattern;
    std::string patternMessage;
    std::vector<Choice> choices;
    bool hasType = false;
    int line = 0;
};

struct FunctionEntry
{
    std::string id;
    std::string name;
    std::string description;
    std::string details;
    std::vector<FieldEntry> parameters; // in record order
    std::vector<FieldEntry> replies;
    int line = 0;
};

// A connector of the device drawn on the block.
struct DevicePort
{
    std::string id;
    std::string name;
    std::string type;
    std::string direction;
};

struct ResultEntry
{
    std::string id;
    std::string kind; // the document's restype: "result" or "timing"
    std::string type;
};

struct BlockDocument
{
    std::string blockId;
    std::string description;
    int blockLine = 0;
    std::string inPort;  // the port calls of the block arrive at and replies return to
    std::string outPort; // the port the block calls other blocks through
    std::vector<FunctionEntry> provided;
    std::vector<FunctionEntry> required;
    std::vector<FieldEntry> deviceParameters;
    std::vector<DevicePort> devicePorts;
    std::vector<ResultEntry> results;
};

// Reads a document's text; throws DocumentError for text that is not
// well-formed XML or whose root is not Block.
BlockDocument ReadBlockDocument(std::string_view text);

} // namespace Tollmark::Varnock::Toolkit::Document
