// The record format of a step journal: encoding a step, checking and
// finding records, and reading a whole journal back (also one of format 1).
#include "runtime/results/JournalRecords.h"

#include <array>

namespace Tollmark::Varnock::Runtime
{
namespace JournalRecords
{
namespace
{

// CRC-32 (the polynomial of zlib and Ethernet), eight bytes a round: a
// step's record is checked on the step's own time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables kCrcTables = []
{
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t t = 1; t < 8; ++t)
        for (std::size_t n = 0; n < 256; ++n)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}();

} // namespace

std::uint32_t Crc32(const char* data, std::size_t size)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto& t = kCrcTables;
    std::uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; p += 8, size -= 8)
    {
        const std::uint32_t low = c ^ (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; size > 0; ++p, --size)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void EncodeStep(std::string& out, std::int64_t ordinal, const StepRows& rows)
{
    BuildRecord(out,
                [&](std::string& payload)
                {
                    Encoder encode{payload};
                    payload += static_cast<char>(kStepKind);
                    encode.Put(ordinal);
                    VisitFields(rows.step, encode);
                    encode.Put(static_cast<std::int64_t>(rows.results.size()));
                    for (const auto& result : rows.results)
                        VisitFields(result, encode);
                    encode.Put(static_cast<std::int64_t>(rows.traces.size()));
                    for (const auto& trace : rows.traces)
                        VisitFields(trace, encode);
                    encode.Put(rows.step.label);
                });
}

std::size_t PayloadLength(const char* frame)
{
    return static_cast<std::size_t>(GetLittleEndian(frame + kLengthAt, 4));
}

// Whether a whole frame at `data` checks: its marker and its own CRC.
bool FrameChecks(const char* data)
{
    return std::equal(std::begin(kMarker), std::end(kMarker), data) &&
           Crc32(data, kFrameCrcAt) ==
               static_cast<std::uint32_t>(GetLittleEndian(data + kFrameCrcAt, 4));
}

Record ReadRecord(const char* data, std::size_t size)
{
    Record record;
    if (size < kFrameBytes)
    {
        record.torn = true;
        return record;
    }
    if (!FrameChecks(data))
    {
        record.damaged = true;
        return record;
    }
    record.length = PayloadLength(data);
    if (size - kFrameBytes < record.length)
    {
        record.torn = true; // the length checks: the bytes after it are missing
        return record;
    }
    record.payload = data + kFrameBytes;
    const auto crc = static_cast<std::uint32_t>(GetLittleEndian(data + kPayloadCrcAt, 4));
    record.damaged = record.length == 0 || Crc32(record.payload, record.length) != crc;
    return record;
}

// Where the next whole record that checks (frame and payload) begins, after
// a damaged one at `from`; the end when there is none. A damaged payload
// under a frame that checks has a length to trust: the next record is
// looked for there first, not inside its bytes.
std::size_t NextRecord(const std::string& bytes, std::size_t from, const Record& damaged)
{
    const auto checks = [&](std::size_t at)
    {
        const auto record = ReadRecord(bytes.data() + at, bytes.size() - at);
        return !record.torn && !record.damaged;
    };
    if (damaged.payload != nullptr)
    {
        const std::size_t after = from + kFrameBytes + damaged.length;
        if (after >= bytes.size() || checks(after))
            return std::min(after, bytes.size());
    }
    for (std::size_t at = bytes.find(kMarker, from + 1, sizeof kMarker);
         at != std::string::npos && bytes.size() - at >= kFrameBytes;
         at = bytes.find(kMarker, at + 1, sizeof kMarker))
        if (checks(at))
            return at;
    return bytes.size();
}

bool DecodeStep(Decoder& in, JournalStep& step, bool labelled)
{
    in.Get(step.ordinal);
    auto& rows = step.rows;
    VisitFields(rows.step, in);
    std::int64_t count = 0;
    in.Get(count);
    for (std::int64_t i = 0; in.ok && i < count; ++i)
        VisitFields(rows.results.emplace_back(), in);
    in.Get(count);
    for (std::int64_t i = 0; in.ok && i < count; ++i)
        VisitFields(rows.traces.emplace_back(), in);
    if (labelled)
        in.Get(rows.step.label);
    return in.ok && in.at == in.size;
}

} // namespace JournalRecords

using namespace JournalRecords;

namespace
{

// A journal of format 1: records of length, CRC-32 and payload, read up to
// the first one that does not check (that format has nothing to find the
// next record by).
JournalContent ReadUnframedJournal(const std::string& bytes)
{
    JournalContent content;
    for (std::size_t at = 0; at < bytes.size();)
    {
        if (bytes.size() - at < kUnframedFrameBytes)
        {
            content.tornTail = true;
            break;
        }
        const auto length = static_cast<std::size_t>(GetLittleEndian(bytes.data() + at, 4));
        const auto crc = static_cast<std::uint32_t>(GetLittleEndian(bytes.data() + at + 4, 4));
        if (bytes.size() - at - kUnframedFrameBytes < length)
        {
            content.tornTail = true;
            break;
        }
        const char* payload = bytes.data() + at + kUnframedFrameBytes;
        bool good = length > 0 && Crc32(payload, length) == crc;
        if (good)
        {
            Decoder in{payload + 1, length - 1};
            const auto kind = static_cast<std::uint8_t>(payload[0]);
            if (!content.headed)
            {
                std::int64_t format = 0;
                in(format, content.runId, content.runFolder);
                good =
                    kind == kHeaderKind && format == kUnframedFormat && in.ok && in.at == in.size;
                content.headed = good;
            }
            else
            {
                JournalStep step;
                good = kind == kStepKind && DecodeStep(in, step, false);
                if (good)
                    content.steps.push_back(std::move(step));
            }
        }
        if (!good)
        {
            content.damaged = true;
            ++content.skippedRecords;
            content.skippedBytes += bytes.size() - at;
            break;
        }
        at += kUnframedFrameBytes + length;
    }
    if (!content.headed && !content.tornTail && !content.damaged)
    {
        content.damaged = true;
        ++content.skippedRecords;
    }
    return content;
}

} // namespace

JournalContent ReadJournal(const std::string& bytes)
{
    if (bytes.size() >= sizeof kMarker &&
        !std::equal(std::begin(kMarker), std::end(kMarker), bytes.data()))
    {
        JournalContent unframed = ReadUnframedJournal(bytes);
        if (unframed.headed)
            return unframed;
    }
    JournalContent content;
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto record = ReadRecord(bytes.data() + at, bytes.size() - at);
        if (record.torn)
        {
            content.tornTail = true;
            break;
        }
        bool good = !record.damaged;
        if (good)
        {
            Decoder in{record.payload + 1, record.length - 1};
            const auto kind = static_cast<std::uint8_t>(record.payload[0]);
            if (kind == kHeaderKind && !content.headed && content.steps.empty())
            {
                std::int64_t format = 0;
                in(format, content.runId, content.runFolder);
                good = format == kFormat && in.ok && in.at == in.size;
                content.headed = good;
            }
            else if (kind == kStepKind)
            {
                JournalStep step;
                good = DecodeStep(in, step);
                if (good)
                    content.steps.push_back(std::move(step));
            }
            else
                good = false;
        }
        if (good)
        {
            at += kFrameBytes + record.length;
            continue;
        }
        // Skipped up to the next record that checks: one damaged record
        // loses only itself.
        content.damaged = true;
        ++content.skippedRecords;
        const auto next = NextRecord(bytes, at, record);
        content.skippedBytes += next - at;
        at = next;
    }
    if (!content.headed && !content.tornTail && !content.damaged)
    {
        content.damaged = true; // an empty file: no header
        ++content.skippedRecords;
    }
    return content;
}

} // namespace Tollmark::Varnock::Runtime
