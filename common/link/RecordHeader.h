#pragma once
// The 25-byte header of a message record, defined once for the block side,
// the link and the runtime's record builder: four context words, the context
// byte, the record size (header included) and a reserved -1. MessageRecord.h
// lays its packed MessageHeader over these offsets.

#include "common/link/WireBuffer.h"

#include <cstdint>
#include <vector>

namespace Tollmark::Varnock::Common::Link
{

inline constexpr std::size_t kRecordHeaderSize = 25;
inline constexpr std::size_t kRecordContextByteOffset = 16;
inline constexpr std::size_t kRecordSizeOffset = 17;
inline constexpr std::size_t kRecordReservedOffset = 21;
// A reply answer whose record holds this size carries no record.
inline constexpr std::int32_t kNoRecordSize = 17;
// The reserved word of every header.
inline constexpr std::int32_t kRecordReservedWord = -1;

struct RecordContext
{
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::uint32_t word3 = 0;
    std::uint8_t byte = 0;

    bool operator==(const RecordContext&) const = default;
};

inline void WriteRecordHeader(std::uint8_t* record, const RecordContext& context, std::int32_t size)
{
    StoreU32(record + 0, context.word0);
    StoreU32(record + 4, context.word1);
    StoreU32(record + 8, context.word2);
    StoreU32(record + 12, context.word3);
    record[kRecordContextByteOffset] = context.byte;
    StoreU32(record + kRecordSizeOffset, static_cast<std::uint32_t>(size));
    StoreU32(record + kRecordReservedOffset, static_cast<std::uint32_t>(kRecordReservedWord));
}

// record must hold at least the header.
inline RecordContext ReadRecordContext(const std::uint8_t* record)
{
    return {LoadU32(record + 0), LoadU32(record + 4), LoadU32(record + 8), LoadU32(record + 12),
            record[kRecordContextByteOffset]};
}

inline std::int32_t ReadRecordSize(const std::uint8_t* record)
{
    return static_cast<std::int32_t>(LoadU32(record + kRecordSizeOffset));
}

// A whole record of the given context and payload: the header, then the payload.
std::vector<std::uint8_t> MakeRecord(const RecordContext& context, Bytes payload);

// A record read from a message: its header must be complete and its size
// field must lie between the header size and what the message still holds.
Bytes TakeRecord(ByteReader& reader, std::string_view what);

} // namespace Tollmark::Varnock::Common::Link
