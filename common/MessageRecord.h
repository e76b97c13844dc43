#pragma once
// The message records of the block's API: the packed header a block reads,
// the record capacities and the allocation and context functions.

#include "common/Export.h"
#include "common/link/RecordHeader.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Tollmark::Varnock::Common
{

class IBlockBase;

// Capacities of record text fields, terminator included.
constexpr std::size_t LONGNAMELENGTH = 255;
constexpr std::size_t SHORTNAMELENGTH = 30;

// The record header's layout is Link::RecordHeader.h's; these are its names in the block's API.
constexpr std::size_t kMessageHeaderSize = Link::kRecordHeaderSize;
constexpr std::int64_t kMaxMessageRecordSize = INT32_MAX;
constexpr std::int64_t kMaxMessagePayloadSize = kMaxMessageRecordSize - kMessageHeaderSize;
constexpr std::int32_t kMessageReservedWord = Link::kRecordReservedWord;

// The header in front of every record payload. Its fields are unaligned:
// read them by value (a reference, e.g. EXPECT_EQ(header.recordSize, ...),
// is undefined behaviour; write +header.recordSize).
#pragma pack(push, 1)
struct MessageHeader
{
    std::uint32_t contextWord0;
    std::uint32_t contextWord1;
    std::uint32_t contextWord2;
    std::uint32_t contextWord3;
    std::uint8_t contextByte;
    std::int32_t recordSize;
    std::int32_t reservedWord;
};
#pragma pack(pop)
static_assert(sizeof(MessageHeader) == kMessageHeaderSize);
static_assert(offsetof(MessageHeader, contextWord0) == 0);
static_assert(offsetof(MessageHeader, contextWord1) == 4);
static_assert(offsetof(MessageHeader, contextWord2) == 8);
static_assert(offsetof(MessageHeader, contextWord3) == 12);
static_assert(offsetof(MessageHeader, contextByte) == Link::kRecordContextByteOffset);
static_assert(offsetof(MessageHeader, recordSize) == Link::kRecordSizeOffset);
static_assert(offsetof(MessageHeader, reservedWord) == Link::kRecordReservedOffset);

// The five call-context values stamped on every record a block creates.
struct MessageContext
{
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::uint8_t byte = 0;
    std::uint32_t word3 = 0;
};

// The block's current context values (through IBlockBase).
VARNOCK_EXPORT MessageContext ContextOf(IBlockBase& block);

// Deleter of every owning record handle: a record is one malloc block and is
// held by its payload address, 25 bytes behind the allocation start.
struct VARNOCK_EXPORT FreeMessageDeleter
{
    void operator()(const void* payload) const noexcept;
};

template <class Record> using MessagePtr = std::unique_ptr<Record, FreeMessageDeleter>;

// Throws the size-limit BlockException when a payload of payloadSize bytes
// (negative: an encoding failure, treated as too large) cannot be a record.
VARNOCK_EXPORT void CheckMessagePayloadSize(std::int64_t payloadSize);

// Allocates a record of payloadSize + 25 bytes, writes its header and returns
// the payload address (payload uninitialised). Throws BlockException with
// "Could not allocate memory for the message." or, past the size limit,
// "The message data size must be less than or equal to 2147483622 bytes.".
VARNOCK_EXPORT void* CreateMessageRecord(std::size_t payloadSize, std::uint32_t contextWord0,
                                         std::uint32_t contextWord1, std::uint32_t contextWord2,
                                         std::uint8_t contextByte, std::uint32_t contextWord3);
VARNOCK_EXPORT void* CreateMessageRecord(std::size_t payloadSize, const MessageContext& context);

// A record of the packed type Record with its payload zero-filled.
template <class Record> MessagePtr<Record> CreateRecord(const MessageContext& context)
{
    void* payload = CreateMessageRecord(sizeof(Record), context);
    std::memset(payload, 0, sizeof(Record));
    return MessagePtr<Record>(static_cast<Record*>(payload));
}

// Header of the record whose payload starts at payload (copied out: the header
// fields sit at unaligned addresses).
VARNOCK_EXPORT MessageHeader ReadMessageHeader(const void* payload) noexcept;

// Copies at most capacity - 1 characters of text and a terminator into a
// text field; a longer text is cut silently, a null text stores "".
VARNOCK_EXPORT void CopyBoundedText(char* field, std::size_t capacity, const char* text) noexcept;

template <std::size_t Capacity>
void CopyBoundedText(char (&field)[Capacity], const char* text) noexcept
{
    CopyBoundedText(field, Capacity, text);
}

// A variable-length text record: the formatted text of n characters, its
// terminator and one more byte (record size n + 27). Returns the payload.
VARNOCK_EXPORT void* CreateTextMessageRecord(const MessageContext& context, const char* format,
                                             va_list args) __attribute__((format(printf, 2, 0)));
VARNOCK_EXPORT void* CreateTextMessageRecordF(const MessageContext& context, const char* format,
                                              ...) __attribute__((format(printf, 2, 3)));

} // namespace Tollmark::Varnock::Common
