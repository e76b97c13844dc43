#pragma once
// The runtime calls that a block sends as the codec reads their rows: for each
// one its request fields (after the u32 id) and the kind of its answer. One
// encoder and one decoder walk this table (RuntimeCallCodec.h); no call is
// framed by hand. The rows themselves are common/RuntimeCallSignatures.h's.

#include "common/link/CallId.h"
#include "common/link/WireBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// The field types of the call rows (common/RuntimeCallSignatures.h): each
// names its framing and `Served`, the parameter type that the runtime's
// handler method takes it as. SizedLength has no framing of its own: it is the
// declared length of the Sized field after it, a parameter of its own.
namespace FieldType
{
#define VARNOCK_FIELD_TYPE(name, framing, served)                                                  \
    struct name                                                                                    \
    {                                                                                              \
        static constexpr FieldKind kind = FieldKind::framing;                                      \
        static constexpr bool kOnWire = true;                                                      \
        using Served = served;                                                                     \
    };
VARNOCK_FIELD_TYPE(Name, Name, const std::string&)
VARNOCK_FIELD_TYPE(Tag, Tag, const std::string&)
VARNOCK_FIELD_TYPE(Text, Text, const std::string&)
VARNOCK_FIELD_TYPE(View, Text, std::string_view) // a view into the request message
VARNOCK_FIELD_TYPE(Counted, CountedText, const std::string&)
VARNOCK_FIELD_TYPE(Int, U32, int)
VARNOCK_FIELD_TYPE(Uint, U32, unsigned int)
VARNOCK_FIELD_TYPE(U32, U32, std::uint32_t)
VARNOCK_FIELD_TYPE(Bool, U8, bool)
VARNOCK_FIELD_TYPE(Char, U8, char)
VARNOCK_FIELD_TYPE(Byte, U8, std::uint8_t)
VARNOCK_FIELD_TYPE(U64, U64, std::uint64_t)
VARNOCK_FIELD_TYPE(F64, F64, double)
VARNOCK_FIELD_TYPE(Record, Record, Bytes)            // the whole record, header included
VARNOCK_FIELD_TYPE(OptRecord, OptionalRecord, Bytes) // empty: no record
VARNOCK_FIELD_TYPE(Token, Token, std::uint64_t)      // the reply token's 8 bytes, little-endian
VARNOCK_FIELD_TYPE(Sized, SizedData, std::string_view)
#undef VARNOCK_FIELD_TYPE
struct SizedLength
{
    static constexpr bool kOnWire = false;
    using Served = int;
};
} // namespace FieldType

// The answer types of the call rows: the framing of each. The runtime maps
// each to the result type of its handler method (RuntimeCallHandler.h); the
// U8 answers differ only in that type.
namespace AnswerType
{
#define VARNOCK_ANSWER_TYPE(name, framing)                                                         \
    struct name                                                                                    \
    {                                                                                              \
        static constexpr AnswerKind kind = AnswerKind::framing;                                    \
    };
VARNOCK_ANSWER_TYPE(Unchecked, Unchecked)
VARNOCK_ANSWER_TYPE(None, None)
VARNOCK_ANSWER_TYPE(Int, U32)
VARNOCK_ANSWER_TYPE(Bool, U8)
VARNOCK_ANSWER_TYPE(Char, U8)
VARNOCK_ANSWER_TYPE(Byte, U8)
VARNOCK_ANSWER_TYPE(F64, F64)
VARNOCK_ANSWER_TYPE(Text, Text)
VARNOCK_ANSWER_TYPE(Reply, Reply)
VARNOCK_ANSWER_TYPE(VisaId, VisaId)
VARNOCK_ANSWER_TYPE(VisaText, VisaText)
VARNOCK_ANSWER_TYPE(VisaBytes, VisaBytes)
VARNOCK_ANSWER_TYPE(VisaU64, VisaU64)
VARNOCK_ANSWER_TYPE(F64Flag, F64Flag)
VARNOCK_ANSWER_TYPE(IntFlag, U32Flag)
VARNOCK_ANSWER_TYPE(BoolFlag, U8Flag)
VARNOCK_ANSWER_TYPE(CharFlag, U8Flag)
VARNOCK_ANSWER_TYPE(ByteFlag, U8Flag)
VARNOCK_ANSWER_TYPE(TextFlag, TextFlag)
VARNOCK_ANSWER_TYPE(Complex, ComplexPair)
#undef VARNOCK_ANSWER_TYPE
} // namespace AnswerType

template <class... Field> struct FieldList
{
};

// Each call a block sends as a type: CallRows::DeleteTrace::Fields and so on,
// for the code that frames a call from its row at compile time.
namespace CallRows
{
using namespace FieldType;
template <CallId Id, class A, class... Field> struct Row
{
    static constexpr CallId kId = Id;
    using Answer = A;
    using Fields = FieldList<Field...>;
};
#define VARNOCK_CALL_ROW_TYPE(id, name, service, fields, answer, ...)                              \
    struct name : Row<CallId::name, AnswerType::answer VARNOCK_COMMA_LIST fields>                  \
    {                                                                                              \
    };
VARNOCK_SENT_CALLS(VARNOCK_CALL_ROW_TYPE)
#undef VARNOCK_CALL_ROW_TYPE
} // namespace CallRows

} // namespace Tollmark::Varnock::Common::Link
