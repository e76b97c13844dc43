#pragma once
// What a runtime does for the calls a block makes over its runtime-call
// channel: one virtual method per call. BlockLink decodes each request, calls
// the method on its serving thread and answers with what the method returns;
// an exception thrown by a method becomes the failure answer with its what()
// text, which the block raises as std::runtime_error.
//
// Every method has a default: the Sync/Async twins and the console forms
// with and without colour forward to one another (RuntimeCallHandler.cpp);
// the replies to a block function do nothing (BlockLink hands them to the
// caller of Execute); everything else throws CallNotServed.

#include "common/link/CallTable.h"
#include "common/link/WireBuffer.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime::Link
{

// Thrown by the default methods: "Runtime call <name> is not served by this runtime".
class CallNotServed : public std::runtime_error
{
public:
    explicit CallNotServed(const std::string& callName);
};

// A message record as it travels: 25-byte header, then the payload.
using RecordBytes = std::vector<std::uint8_t>;
using RecordView = Tollmark::Varnock::Common::Link::Bytes;

template <class T> struct Flagged
{
    T value{};
    bool flag = false;
};

struct VisaOpened
{
    int status = 0;
    int connId = 0;
};

struct VisaText
{
    int status = 0;
    std::string text;
};

struct VisaAttribute
{
    int status = 0;
    std::uint64_t value = 0;
};

struct ComplexValue
{
    double real = 0.0;
    double imaginary = 0.0;
};

// The reply token of a block function call: its 8 bytes, little-endian.
using ReplyToken = std::uint64_t;

// The result of a handler method for each answer type of the call rows.
template <class Answer> struct ServedAs;
#define VARNOCK_SERVED_AS(answer, ...)                                                             \
    template <> struct ServedAs<Common::Link::AnswerType::answer>                                  \
    {                                                                                              \
        using Type = __VA_ARGS__;                                                                  \
    };
VARNOCK_SERVED_AS(None, void)
VARNOCK_SERVED_AS(Int, int)
VARNOCK_SERVED_AS(Bool, bool)
VARNOCK_SERVED_AS(Char, char)
VARNOCK_SERVED_AS(Byte, std::uint8_t)
VARNOCK_SERVED_AS(F64, double)
VARNOCK_SERVED_AS(Text, std::string)
VARNOCK_SERVED_AS(Reply, std::optional<RecordBytes>) // a whole record, or nullopt for none
VARNOCK_SERVED_AS(VisaId, VisaOpened)
VARNOCK_SERVED_AS(VisaText, VisaText)
VARNOCK_SERVED_AS(VisaBytes, VisaText) // the text holds the bytes read
VARNOCK_SERVED_AS(VisaU64, VisaAttribute)
VARNOCK_SERVED_AS(F64Flag, Flagged<double>)
VARNOCK_SERVED_AS(IntFlag, Flagged<int>)
VARNOCK_SERVED_AS(BoolFlag, Flagged<bool>)
VARNOCK_SERVED_AS(CharFlag, Flagged<char>)
VARNOCK_SERVED_AS(ByteFlag, Flagged<std::uint8_t>)
VARNOCK_SERVED_AS(TextFlag, Flagged<std::string>)
VARNOCK_SERVED_AS(Complex, ComplexValue)
#undef VARNOCK_SERVED_AS

template <class Answer> using Served = typename ServedAs<Answer>::Type;

} // namespace Tollmark::Varnock::Runtime::Link

// A handler method's result type, its parameter types (unnamed) and its
// parameters named p1, p2, ... and their names, from a row of
// VARNOCK_SERVED_CALLS, for the declarations and the bodies expanded from it.
#define VARNOCK_SERVED_RESULT(answer)                                                              \
    ::Tollmark::Varnock::Runtime::Link::Served<                                                    \
        ::Tollmark::Varnock::Common::Link::AnswerType::answer>
#define VARNOCK_SERVED_TYPE(field, i) ::Tollmark::Varnock::Common::Link::FieldType::field::Served
#define VARNOCK_SERVED_PARAMETER(field, i) VARNOCK_SERVED_TYPE(field, i) p##i
#define VARNOCK_SERVED_ARGUMENT(field, i) p##i
#define VARNOCK_SERVED_TYPES(fields) (VARNOCK_EACH_FIELD(VARNOCK_SERVED_TYPE, fields))
#define VARNOCK_SERVED_PARAMETERS(fields) (VARNOCK_EACH_FIELD(VARNOCK_SERVED_PARAMETER, fields))
#define VARNOCK_SERVED_ARGUMENTS(fields) (VARNOCK_EACH_FIELD(VARNOCK_SERVED_ARGUMENT, fields))

namespace Tollmark::Varnock::Runtime::Link
{

// What a runtime does for the calls a block makes: one virtual method per
// row of VARNOCK_SERVED_CALLS, of the same name, taking the row's fields.
class RuntimeCallHandler
{
public:
    virtual ~RuntimeCallHandler() = default;

#define VARNOCK_HANDLER_METHOD(id, name, service, fields, answer, ...)                             \
    virtual VARNOCK_SERVED_RESULT(answer) name VARNOCK_SERVED_TYPES(fields);
    VARNOCK_SERVED_CALLS(VARNOCK_HANDLER_METHOD)
#undef VARNOCK_HANDLER_METHOD
};

} // namespace Tollmark::Varnock::Runtime::Link
