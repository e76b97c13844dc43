// Descriptions of the records and device parameters of a definition class,
// generated beside it, so that code and tests can walk the catalogue.
#pragma once

#include <cstddef>
#include <span>

namespace Tollmark::Varnock::Common
{

enum class FieldKind
{
    Bool,
    Int,
    Double,
    Text,          // fixed-capacity text field
    AnyLengthText, // the whole payload of a text reply
};

struct FieldInfo
{
    const char* id;
    std::size_t offset; // payload offset
    std::size_t width;  // bytes
    FieldKind kind;
};

struct RecordInfo
{
    const char* typeName;
    std::size_t payloadSize; // the record type's size (records are 25 bytes more)
    std::span<const FieldInfo> fields;
};

struct FunctionInfo
{
    const char* id;
    RecordInfo parameters;
    RecordInfo reply;
};

struct DeviceParameterInfo
{
    const char* id;
    FieldKind kind;
    std::size_t width; // capacity of a text value, width of the others
};

} // namespace Tollmark::Varnock::Common
