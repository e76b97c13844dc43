// The block catalogue as the definition document describes it: functions with
// their parameter and reply fields in record order, the required functions and
// the device parameters. Offsets and sizes follow the packed record layout.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Bdfgen
{

enum class FieldKind
{
    Bool,
    Int,
    Double,
    Text,         // fixed-capacity text field (NUL-terminated within its capacity)
    AnyLengthText // text of any length: the whole payload of a reply
};

struct FieldType
{
    FieldKind kind = FieldKind::Bool;
    std::size_t width = 0;    // bytes in the payload; for AnyLengthText the minimum (2)
    std::string capacityName; // LONGNAMELENGTH / SHORTNAMELENGTH for text fields
    std::string documentType; // the type text exactly as in the document
};

struct Field
{
    std::string id;
    FieldType type;
    bool hasDefault = false;
    std::string defaultValue;
    std::size_t offset = 0; // payload offset, filled by the layout
    int line = 0;           // document line, for error texts
    // The document's limits of an int or double field, as C++ literals of
    // the field's type (empty when the document gives none), and its unit.
    std::string minLiteral;
    std::string maxLiteral;
    std::string unit;
};

struct Record
{
    std::string typeName; // e.g. InitType, ReplyInitType
    std::vector<Field> fields;
    std::size_t payloadSize = 1; // a record without fields still holds one byte
    bool AnyLengthText() const
    {
        return fields.size() == 1 && fields[0].type.kind == FieldKind::AnyLengthText;
    }
};

struct Function
{
    std::string id;
    Record parameters;
    Record reply;
    int line = 0;
};

struct BlockModel
{
    std::string blockId;
    std::string inPort;
    std::string outPort;
    std::vector<Function> provided;
    std::vector<Function> required;
    std::vector<Field> deviceParameters;
};

inline constexpr std::size_t kHeaderSize = 25;

// Reads the document at `path`; throws std::runtime_error with "path:line: text"
// for anything the generator cannot turn into code.
BlockModel LoadBlockModel(const std::string& path);

// Maps a document type text to its record type; throws std::runtime_error for an
// unknown type.
FieldType ParseFieldType(const std::string& documentType);

} // namespace Tollmark::Varnock::Bdfgen
