#pragma once
// The runtime calls that a block sends: for each one its request fields (after
// the u32 id) and the kind of its answer. One encoder and one decoder walk this
// table (RuntimeCallCodec.h); no call is framed by hand.

#include "common/link/CallId.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Tollmark::Varnock::Common::Link
{

enum class FieldKind : std::uint8_t
{
    Name,           // the block's name as a text
    Tag,            // the block's result tag as a text
    Text,           // bytes, then one NUL
    U8,             // one byte
    U32,            // 4 bytes little-endian
    U64,            // 8 bytes little-endian
    F64,            // IEEE 754 double, little-endian
    Record,         // a whole message record, its length from its size field
    OptionalRecord, // a record, or nothing at all when the request ends here
    Token,          // the 8 bytes of a reply token
    CountedText,    // u32 length of the text without its NUL, then the text and NUL
    SizedData,      // u32 length as given (-1: a text), then that many bytes or the text and NUL
};

enum class AnswerKind : std::uint8_t
{
    None,        // status only
    Unchecked,   // status only, and not even the status is looked at
    U8,          // u8 at byte 1
    U32,         // u32 at byte 1
    F64,         // f64 at byte 1
    Text,        // NUL-terminated text at byte 1
    Reply,       // a copied record, or none when its size field holds 17
    VisaId,      // i32 status, i32 connection id
    VisaText,    // i32 status, NUL-terminated text
    VisaBytes,   // i32 status, the bytes read
    VisaU64,     // i32 status, u64 value
    F64Flag,     // f64, then u8 flag
    U32Flag,     // u32, then u8 flag
    U8Flag,      // u8, then u8 flag
    TextFlag,    // NUL-terminated text, then u8 flag
    ComplexPair, // two answers: status only, then f64 real and f64 imaginary
    F64Pair,     // the second answer of ComplexPair
};

inline constexpr std::size_t kMaxCallFields = 7;

struct CallSpec
{
    CallId id;
    std::array<FieldKind, kMaxCallFields> fieldStorage;
    std::uint8_t fieldCount;
    AnswerKind answer;

    std::span<const FieldKind> Fields() const { return {fieldStorage.data(), fieldCount}; }
    std::string_view Name() const { return CallName(id); }
};

// Every call that a block sends, in id order.
std::span<const CallSpec> RuntimeCalls();

// The row of a call that a block sends; nullptr for any other id.
const CallSpec* FindCall(std::uint32_t id);
const CallSpec& CallSpecOf(CallId id); // throws std::logic_error for an id not sent

} // namespace Tollmark::Varnock::Common::Link
