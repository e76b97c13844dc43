// The record format of a step journal, shared by the journal a run writes
// and the recovery that reads a killed run's journal: the frame, the CRC-32,
// the encoding of a step's rows, and the reading of records back.
#pragma once

#include "runtime/results/StepJournal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace Tollmark::Varnock::Runtime::JournalRecords
{

inline constexpr const char* kPrefix = "varnock-run-";
inline constexpr const char* kSuffix = ".journal";
inline constexpr const char* kNewSuffix = ".journal.new"; // until its header is written
inline constexpr std::uint8_t kHeaderKind = 'H';
inline constexpr std::uint8_t kStepKind = 'S';
// Format 2: framed records, and a step's label at the end of its record.
// Format 1 (an earlier runtime, killed) has records framed by their length
// and CRC-32 only, and steps without labels; it is still taken in.
inline constexpr std::uint32_t kFormat = 2;
inline constexpr std::uint32_t kUnframedFormat = 1;
inline constexpr std::size_t kUnframedFrameBytes = 8;
// A record's frame: the marker a reader looks for to find the next record
// after a damaged one, the payload's length and CRC-32, and a CRC-32 of
// those twelve bytes, so that a damaged length is told from a record cut
// short by a kill.
inline constexpr char kMarker[4] = {'\x9e', 'V', 'J', '\xd1'};
inline constexpr std::size_t kLengthAt = 4;
inline constexpr std::size_t kPayloadCrcAt = 8;
inline constexpr std::size_t kFrameCrcAt = 12;
inline constexpr std::size_t kFrameBytes = 16;

// CRC-32 (the polynomial of zlib and Ethernet).
std::uint32_t Crc32(const char* data, std::size_t size);

template <int Bytes> inline void PutLittleEndian(std::string& out, std::uint64_t value)
{
    char bytes[Bytes];
    for (int i = 0; i < Bytes; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.append(bytes, Bytes);
}

inline void PutU32(std::string& out, std::uint32_t value)
{
    PutLittleEndian<4>(out, value);
}

inline void PutU64(std::string& out, std::uint64_t value)
{
    PutLittleEndian<8>(out, value);
}

inline std::uint64_t GetLittleEndian(const char* data, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(data[i]);
    return value;
}
// Appends a record's fields to `out`, after the room for its frame.
struct Encoder
{
    std::string& out;

    void Put(std::int64_t value) { PutU64(out, static_cast<std::uint64_t>(value)); }
    void Put(bool value) { out += static_cast<char>(value ? 1 : 0); }
    void Put(const std::string& text)
    {
        PutU32(out, static_cast<std::uint32_t>(text.size()));
        out += text;
    }
    void Put(const std::optional<double>& value)
    {
        Put(value.has_value());
        if (value)
        {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &*value, sizeof bits);
            PutU64(out, bits);
        }
    }
    template <typename... Fields> void operator()(const Fields&... fields) { (Put(fields), ...); }
};

// Reads a record's fields; `ok` turns false at the first field that does not fit.
struct Decoder
{
    const char* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    bool Take(std::size_t bytes)
    {
        ok = ok && size - at >= bytes;
        return ok;
    }
    void Get(std::int64_t& value)
    {
        if (Take(8))
            value = static_cast<std::int64_t>(GetLittleEndian(data + at, 8)), at += 8;
    }
    void Get(bool& value)
    {
        if (Take(1))
            value = data[at++] != 0;
    }
    void Get(std::string& text)
    {
        if (!Take(4))
            return;
        const auto length = static_cast<std::size_t>(GetLittleEndian(data + at, 4));
        at += 4;
        if (Take(length))
            text.assign(data + at, length), at += length;
    }
    void Get(std::optional<double>& value)
    {
        bool present = false;
        Get(present);
        if (!present || !Take(8))
            return;
        const auto bits = GetLittleEndian(data + at, 8);
        at += 8;
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = number;
    }
    template <typename... Fields> void operator()(Fields&... fields) { (Get(fields), ...); }
};

inline void SetU32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds one record in `out` (replacing what it held): `fill` appends the payload.
template <typename Fill> void BuildRecord(std::string& out, Fill&& fill)
{
    out.assign(kFrameBytes, '\0');
    fill(out);
    std::copy(std::begin(kMarker), std::end(kMarker), out.begin());
    const auto length = static_cast<std::uint32_t>(out.size() - kFrameBytes);
    SetU32(out, kLengthAt, length);
    SetU32(out, kPayloadCrcAt, Crc32(out.data() + kFrameBytes, length));
    SetU32(out, kFrameCrcAt, Crc32(out.data(), kFrameCrcAt));
}

// A step's record (its number in the run and its rows) in `out`.
void EncodeStep(std::string& out, std::int64_t ordinal, const StepRows& rows);

// One record at the start of `data`: where its payload is, or why it has none.
struct Record
{
    const char* payload = nullptr;
    std::size_t length = 0; // of the payload
    bool torn = false;      // `data` ends inside it
    bool damaged = false;   // its frame or its payload fails its check
};

std::size_t PayloadLength(const char* frame);
// The record at the start of `data`, `size` bytes long at most.
Record ReadRecord(const char* data, std::size_t size);
// Where the next whole record that checks (frame and payload) begins, after
// a damaged one at `from`; the end when there is none.
std::size_t NextRecord(const std::string& bytes, std::size_t from, const Record& damaged);
// A step record's payload after its kind; `labelled`: it ends in the step's
// label (format 2). False when it does not decode to its end.
bool DecodeStep(Decoder& in, JournalStep& step, bool labelled = true);

} // namespace Tollmark::Varnock::Runtime::JournalRecords
