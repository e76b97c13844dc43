// Allocating, stamping and releasing the message records a block exchanges;
// the header layout is RecordHeader.h's.

#include "common/MessageRecord.h"

#include "common/Exceptions.h"
#include "common/IBlockBase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tollmark::Varnock::Common
{

namespace
{

unsigned char* RecordStart(const void* payload)
{
    return static_cast<unsigned char*>(const_cast<void*>(payload)) - kMessageHeaderSize;
}

} // namespace

MessageContext ContextOf(IBlockBase& block)
{
    MessageContext context;
    context.word0 = block.GetContextWord0();
    context.word1 = block.GetContextWord1();
    context.word2 = block.GetContextWord2();
    context.byte = block.GetContextByte();
    context.word3 = block.GetContextWord3();
    return context;
}

void FreeMessageDeleter::operator()(const void* payload) const noexcept
{
    if (payload != nullptr)
        std::free(RecordStart(payload));
}

void CheckMessagePayloadSize(std::int64_t payloadSize)
{
    if (payloadSize < 0 || payloadSize > kMaxMessagePayloadSize)
        throw BlockException("The message data size must be less than or equal to " +
                             std::to_string(kMaxMessagePayloadSize) + " bytes.");
}

void* CreateMessageRecord(std::size_t payloadSize, const MessageContext& context)
{
    if (payloadSize > static_cast<std::size_t>(kMaxMessagePayloadSize))
        CheckMessagePayloadSize(kMaxMessagePayloadSize + 1);
    const std::size_t recordSize = payloadSize + kMessageHeaderSize;
    auto* start = static_cast<unsigned char*>(std::malloc(recordSize));
    if (start == nullptr)
        throw BlockException("Could not allocate memory for the message.");

    MessageHeader header;
    header.contextWord0 = context.word0;
    header.contextWord1 = context.word1;
    header.contextWord2 = context.word2;
    header.contextWord3 = context.word3;
    header.contextByte = context.byte;
    header.recordSize = static_cast<std::int32_t>(recordSize);
    header.reservedWord = kMessageReservedWord;
    std::memcpy(start, &header, sizeof header);
    return start + kMessageHeaderSize;
}

void* CreateMessageRecord(std::size_t payloadSize, std::uint32_t contextWord0,
                          std::uint32_t contextWord1, std::uint32_t contextWord2,
                          std::uint8_t contextByte, std::uint32_t contextWord3)
{
    MessageContext context;
    context.word0 = contextWord0;
    context.word1 = contextWord1;
    context.word2 = contextWord2;
    context.byte = contextByte;
    context.word3 = contextWord3;
    return CreateMessageRecord(payloadSize, context);
}

MessageHeader ReadMessageHeader(const void* payload) noexcept
{
    MessageHeader header;
    std::memcpy(&header, RecordStart(payload), sizeof header);
    return header;
}

void CopyBoundedText(char* field, std::size_t capacity, const char* text) noexcept
{
    if (field == nullptr || capacity == 0)
        return;
    const std::size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
    if (length > 0)
        std::memcpy(field, text, length);
    field[length] = '\0';
}

void* CreateTextMessageRecord(const MessageContext& context, const char* format, va_list args)
{
    va_list counting;
    va_copy(counting, args);
    const int counted = format != nullptr ? std::vsnprintf(nullptr, 0, format, counting) : 0;
    va_end(counting);

    // An encoding error leaves no text: the record then holds the empty text.
    const std::int64_t length = counted < 0 ? 0 : counted;
    CheckMessagePayloadSize(length + 2);
    auto* payload =
        static_cast<char*>(CreateMessageRecord(static_cast<std::size_t>(length) + 2, context));
    payload[0] = '\0';
    if (counted > 0)
        std::vsnprintf(payload, static_cast<std::size_t>(length) + 1, format, args);
    payload[length] = '\0';
    payload[length + 1] = '\0';
    return payload;
}

void* CreateTextMessageRecordF(const MessageContext& context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    void* payload = nullptr;
    try
    {
        payload = CreateTextMessageRecord(context, format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
    return payload;
}

} // namespace Tollmark::Varnock::Common
