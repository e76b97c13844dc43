// Field access of message records by byte copies. Records are packed and held
// at odd addresses, and their bytes come from other processes: fields are
// copied out with memcpy (no unaligned loads, no bool loads of bytes other
// than 0 and 1), and texts are read within their capacity only.
#pragma once

#include "common/MessageRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Tollmark::Varnock::Common::RecordFields
{

inline bool ReadBool(const void* payload, std::size_t offset)
{
    unsigned char byte;
    std::memcpy(&byte, static_cast<const unsigned char*>(payload) + offset, 1);
    return byte != 0;
}

inline int ReadInt(const void* payload, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(payload) + offset, sizeof value);
    return value;
}

inline double ReadDouble(const void* payload, std::size_t offset)
{
    double value;
    std::memcpy(&value, static_cast<const unsigned char*>(payload) + offset, sizeof value);
    return value;
}

// The text of a field up to its terminator, or its whole capacity when the
// field holds no terminator.
inline std::string ReadText(const void* payload, std::size_t offset, std::size_t capacity)
{
    const char* field = static_cast<const char*>(payload) + offset;
    const void* nul = std::memchr(field, '\0', capacity);
    const std::size_t length = nul ? static_cast<const char*>(nul) - field : capacity;
    return std::string(field, length);
}

// The payload text of a record whose single field is a text of any length,
// bounded by the record size in its header.
inline std::string ReadAnyLengthText(const void* payload)
{
    const std::int32_t recordSize = ReadMessageHeader(payload).recordSize;
    const std::int64_t capacity =
        static_cast<std::int64_t>(recordSize) - static_cast<std::int64_t>(kMessageHeaderSize);
    if (capacity <= 0)
        return std::string();
    return ReadText(payload, 0, static_cast<std::size_t>(capacity));
}

inline void WriteBool(void* payload, std::size_t offset, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    std::memcpy(static_cast<unsigned char*>(payload) + offset, &byte, 1);
}

inline void WriteInt(void* payload, std::size_t offset, int value)
{
    const std::int32_t field = value;
    std::memcpy(static_cast<unsigned char*>(payload) + offset, &field, sizeof field);
}

inline void WriteDouble(void* payload, std::size_t offset, double value)
{
    std::memcpy(static_cast<unsigned char*>(payload) + offset, &value, sizeof value);
}

// At most capacity - 1 characters and a terminator; a longer text is cut.
inline void WriteText(void* payload, std::size_t offset, std::size_t capacity, const char* text)
{
    CopyBoundedText(static_cast<char*>(payload) + offset, capacity, text);
}

} // namespace Tollmark::Varnock::Common::RecordFields
