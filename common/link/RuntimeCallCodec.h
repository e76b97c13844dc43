#pragma once
// Encoding and decoding of runtime calls and their answers, driven by the
// call table. Pure functions over byte buffers: decoded texts and records are
// views into the message they came from.

#include "common/link/CallTable.h"
#include "common/link/WireBuffer.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace Tollmark::Varnock::Common::Link
{

// The data of a SizedData field: declaredLength -1 means that bytes is a
// text (sent with its NUL); otherwise bytes holds exactly declaredLength bytes.
struct SizedData
{
    std::int32_t declaredLength = -1;
    std::string_view bytes;

    bool operator==(const SizedData&) const = default;
};

// One request field. Which alternative a field kind takes:
//   Name, Tag, Text, CountedText -> std::string_view (the text, without NUL)
//   Record, OptionalRecord, Token -> std::string_view (the bytes; an absent
//                                     optional record is an empty view)
//   U8 -> std::uint8_t, U32 -> std::uint32_t, U64 -> std::uint64_t,
//   F64 -> double, SizedData -> SizedData
using FieldValue =
    std::variant<std::string_view, std::uint8_t, std::uint32_t, std::uint64_t, double, SizedData>;

inline constexpr std::size_t kTokenSize = 8;

// Throws std::logic_error when the values do not match the call's fields (a
// programming error), WireError when a record's size field disagrees with the
// bytes given for it.
std::vector<std::uint8_t> EncodeRequest(const CallSpec& row, std::span<const FieldValue> values);
// The same message as pieces: texts and data of at least outsideFrom bytes
// stay in the caller's memory (valid while the pieces are sent).
WirePieces EncodeRequestPieces(const CallSpec& row, std::span<const FieldValue> values,
                               std::size_t outsideFrom);

struct DecodedRequest
{
    const CallSpec* row = nullptr;
    std::vector<FieldValue> fields; // one per row->Fields(), views into the message
};

// Throws WireError for an id that is not a call of the table, a message
// shorter than the call's fields, or bytes left over after them.
DecodedRequest DecodeRequest(Bytes message);

// The payload of a success answer; which members a kind uses:
//   U8, U32 -> number; F64 -> real; Text -> data (without NUL)
//   Reply -> data: the whole record, empty when the answer carries none
//   VisaId -> visaStatus, number (the connection id)
//   VisaText -> visaStatus, data (without NUL); VisaBytes -> visaStatus, data
//   VisaU64 -> visaStatus, number
//   F64Flag -> real, flag; U32Flag, U8Flag -> number, flag; TextFlag -> data, flag
//   F64Pair -> real, imaginary; None, Unchecked, ComplexPair (first answer) -> nothing
struct AnswerValue
{
    std::int32_t visaStatus = 0;
    std::uint64_t number = 0;
    double real = 0.0;
    double imaginary = 0.0;
    std::string_view data;
    std::uint8_t flag = 0;
};

struct DecodedAnswer
{
    bool ok = false;
    std::string_view error; // failure answers: the runtime's text
    AnswerValue value;
};

inline constexpr std::uint8_t kStatusFailure = 0;
inline constexpr std::uint8_t kStatusSuccess = 1;

// A success answer of the kind. ComplexPair encodes its first answer (status
// only); the second is F64Pair.
std::vector<std::uint8_t> EncodeAnswer(AnswerKind kind, const AnswerValue& value);
// 0x00, the text up to its first NUL, one NUL.
std::vector<std::uint8_t> EncodeFailureAnswer(std::string_view text);
// The success answer of a VisaText or VisaBytes kind, the same bytes as
// EncodeAnswer gives, built in the string that holds the instrument's answer:
// the status goes in front of it in the string's own room, so a long answer
// is not held twice. Throws std::logic_error for any other kind.
std::string EncodeInstrumentAnswerInPlace(AnswerKind kind, std::int32_t visaStatus,
                                          std::string answer);

// Throws WireError when the answer is empty or a success answer is shorter
// than its kind (a missing NUL, a short number, a reply record whose size
// field disagrees with the answer's length). A failure answer without its
// NUL yields the bytes that are there. Unchecked answers are never looked at.
DecodedAnswer DecodeAnswer(AnswerKind kind, Bytes answer);

std::string_view AnswerKindName(AnswerKind kind);
std::string_view FieldKindName(FieldKind kind);

} // namespace Tollmark::Varnock::Common::Link
