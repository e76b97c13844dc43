// Reading a whole message record out of a request or an answer, its header
// and size field checked against what the message still holds.

#include "common/link/RecordHeader.h"

#include <algorithm>
#include <string>

namespace Tollmark::Varnock::Common::Link
{

std::vector<std::uint8_t> MakeRecord(const RecordContext& context, Bytes payload)
{
    std::vector<std::uint8_t> record(kRecordHeaderSize + payload.size());
    WriteRecordHeader(record.data(), context, static_cast<std::int32_t>(record.size()));
    std::copy(payload.begin(), payload.end(), record.begin() + kRecordHeaderSize);
    return record;
}

Bytes TakeRecord(ByteReader& reader, std::string_view what)
{
    if (reader.Left() < kRecordHeaderSize)
        throw WireError(std::string(what) + " at offset " + std::to_string(reader.Offset()) +
                        " is shorter than the 25-byte record header (" +
                        std::to_string(reader.Left()) + " bytes left)");
    std::int32_t size = ReadRecordSize(reader.Peek(kRecordHeaderSize, what).data());
    if (size < static_cast<std::int32_t>(kRecordHeaderSize))
        throw WireError(std::string(what) + " has the size field " + std::to_string(size) +
                        ", below the 25-byte record header");
    if (static_cast<std::size_t>(size) > reader.Left())
        throw WireError(std::string(what) + " has the size field " + std::to_string(size) +
                        ", past the end of the message (" + std::to_string(reader.Left()) +
                        " bytes left)");
    return reader.Take(static_cast<std::size_t>(size), what);
}

} // namespace Tollmark::Varnock::Common::Link
