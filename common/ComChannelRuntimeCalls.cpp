// Every runtime call of RuntimeWrapperComChannel: the fields it sends (the
// call table gives their framing) and what it takes out of the answer. An
// operation marked Call in RuntimeCallSignatures.h sends its arguments as the
// fields of the call of its name; the ones written out here answer through
// the caller's pointers, take two answers, send another call's fields or
// survive a runtime that is gone.

#include "common/BlockBase.h"
#include "common/ComChannelAnswer.h"
#include "common/Exceptions.h"
#include "common/MessageRecord.h"
#include "common/RuntimeWrapperComChannel.h"
#include "common/link/RecordHeader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Tollmark::Varnock::Common
{
namespace
{

using Link::CallId;
using Link::FieldValue;

std::string_view S(const char* text)
{
    return text == nullptr ? std::string_view() : std::string_view(text);
}
std::string_view S(const std::string& text)
{
    return text;
}
std::uint32_t U(int value)
{
    return static_cast<std::uint32_t>(value);
}
std::uint32_t U(unsigned int value)
{
    return value;
}
std::uint8_t B(bool value)
{
    return value ? 1 : 0;
}
std::uint8_t U8(char value)
{
    return static_cast<std::uint8_t>(value);
}
std::uint8_t U8(unsigned char value)
{
    return value;
}

// The whole record (header included) of a record held by its payload.
std::string_view RecordBytes(const void* payload, std::string_view operation)
{
    if (payload == nullptr)
        throw StdException(std::string(operation) + ": no record given");
    const auto* start = static_cast<const std::uint8_t*>(payload) - Link::kRecordHeaderSize;
    std::int32_t size = Link::ReadRecordSize(start);
    if (size < static_cast<std::int32_t>(Link::kRecordHeaderSize))
        throw StdException(std::string(operation) + ": the record's size field " +
                           std::to_string(size) + " is below its 25-byte header");
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(size)};
}

std::string_view OptionalRecordBytes(const void* payload, std::string_view operation)
{
    return payload == nullptr ? std::string_view() : RecordBytes(payload, operation);
}

// The 8 bytes of the token that replyHandle points to.
std::string_view TokenBytes(void* replyHandle)
{
    static const char kNoToken[Link::kTokenSize] = {};
    return {replyHandle == nullptr ? kNoToken : static_cast<const char*>(replyHandle),
            Link::kTokenSize};
}

// A reply answer as a new record of the standard heap, held by its payload;
// null when the answer carries no record.
void* CopyReplyRecord(std::string_view record)
{
    if (record.empty())
        return nullptr;
    void* copy = std::malloc(record.size());
    if (copy == nullptr)
        throw BlockException("Could not allocate memory for the message.");
    std::memcpy(copy, record.data(), record.size());
    return static_cast<std::uint8_t*>(copy) + Link::kRecordHeaderSize;
}

std::string JoinWithSemicolons(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text.append(value).push_back(';');
    return text;
}

// What an answer holds as the return type of the operation that asked for it.
template <class R> R AnswerAs(const auto& answer)
{
    if constexpr (std::is_void_v<R>)
        Unused(answer);
    else if constexpr (std::is_same_v<R, std::string>)
        return answer.Text();
    else if constexpr (std::is_same_v<R, int>)
        return answer.Int();
    else if constexpr (std::is_same_v<R, bool>)
        return answer.Bool();
    else if constexpr (std::is_same_v<R, double>)
        return answer.value.real;
    else if constexpr (std::is_same_v<R, char> || std::is_same_v<R, unsigned char>)
        return static_cast<R>(answer.value.number);
    else if constexpr (std::is_same_v<R, void*>)
        return CopyReplyRecord(answer.value.data);
    else
        static_assert(!sizeof(R), "no answer converts to this return type");
}

} // namespace

// --- the operations marked Call: their arguments as the fields of their call

namespace
{

namespace F = Link::FieldType;

// The request field of one argument, as its field type frames it.
template <class Field, class Argument>
FieldValue FieldOf(const Argument& argument, std::string_view call)
{
    if constexpr (std::is_same_v<Field, F::Text> || std::is_same_v<Field, F::View> ||
                  std::is_same_v<Field, F::Counted>)
        return S(argument);
    else if constexpr (std::is_same_v<Field, F::Int> || std::is_same_v<Field, F::Uint>)
        return U(argument);
    else if constexpr (std::is_same_v<Field, F::U32>)
        return static_cast<std::uint32_t>(argument);
    else if constexpr (std::is_same_v<Field, F::U64>)
        return static_cast<std::uint64_t>(argument);
    else if constexpr (std::is_same_v<Field, F::F64>)
        return static_cast<double>(argument);
    else if constexpr (std::is_same_v<Field, F::Bool>)
        return B(argument);
    else if constexpr (std::is_same_v<Field, F::Char> || std::is_same_v<Field, F::Byte>)
        return U8(argument);
    else if constexpr (std::is_same_v<Field, F::Record>)
        return RecordBytes(argument, call);
    else if constexpr (std::is_same_v<Field, F::OptRecord>)
        return OptionalRecordBytes(argument, call);
    else if constexpr (std::is_same_v<Field, F::Token>)
        return TokenBytes(argument);
    else
        static_assert(!sizeof(Field), "no argument is sent as this field");
}

// What the block sends itself, not as an argument of the operation.
template <class Field>
constexpr bool kFromBlock = std::is_same_v<Field, F::Name> || std::is_same_v<Field, F::Tag>;

struct FromBlock
{
    std::string_view name;
    std::string_view tag;
};

// For each field, the index of the argument it takes (0 for one the block sends itself).
template <class... Field> constexpr std::array<std::size_t, sizeof...(Field)> ArgumentIndexes()
{
    std::array<std::size_t, sizeof...(Field)> at{};
    [[maybe_unused]] std::size_t next = 0;
    [[maybe_unused]] std::size_t i = 0;
    ((at[i++] = kFromBlock<Field> ? 0 : next++), ...);
    return at;
}

template <class Field, std::size_t At, class Arguments>
FieldValue FieldAt(const FromBlock& from, const Arguments& arguments, std::string_view call)
{
    if constexpr (std::is_same_v<Field, F::Name>)
        return from.name;
    else if constexpr (std::is_same_v<Field, F::Tag>)
        return from.tag;
    else
        return FieldOf<Field>(std::get<At>(arguments), call);
}

template <class... Field, std::size_t... I, class Arguments>
std::array<FieldValue, sizeof...(Field)> Zip(Link::FieldList<Field...>, std::index_sequence<I...>,
                                             const FromBlock& from, const Arguments& arguments,
                                             [[maybe_unused]] std::string_view call)
{
    [[maybe_unused]] constexpr auto kAt = ArgumentIndexes<Field...>();
    return {FieldAt<Field, kAt[I]>(from, arguments, call)...};
}

template <class... Field> constexpr bool HasTag(Link::FieldList<Field...>)
{
    return (std::is_same_v<Field, F::Tag> || ...);
}

template <class... Field> constexpr std::size_t FieldCount(Link::FieldList<Field...>)
{
    return sizeof...(Field);
}

template <class... Field> constexpr std::size_t ArgumentCount(Link::FieldList<Field...>)
{
    return ((kFromBlock<Field> ? 0 : 1) + ... + 0);
}

// The request fields of call Row from the arguments of the operation that sends it.
template <class Row, class... Argument>
auto FieldsOf(const FromBlock& from, const Argument&... arguments)
{
    using Fields = typename Row::Fields;
    static_assert(ArgumentCount(Fields{}) == sizeof...(Argument),
                  "an operation marked Call takes one argument per field of its call");
    return Zip(Fields{}, std::make_index_sequence<FieldCount(Fields{})>{}, from,
               std::forward_as_tuple(arguments...), Link::CallName(Row::kId));
}

} // namespace

// Sends `call` with the arguments and reads its answer into `answer`. The
// fields are views into the arguments, so the request goes out in the same
// statement that frames it.
#define VARNOCK_WIRE_SEND(call, arguments)                                                         \
    using Row = Link::CallRows::call;                                                              \
    const std::string tag = HasTag(Row::Fields{}) ? block->GetResultTag() : std::string();         \
    const Link::CallSpec& row = Link::CallSpecOf(Row::kId);                                        \
    WriteRequest(row, FieldsOf<Row>(FromBlock{blockName, tag} VARNOCK_COMMA_LIST arguments));      \
    Answer answer = ReadAnswer(Row::kId, row.answer);
#define VARNOCK_WIRE_BODY_Own(ret, name, parameters, arguments, call, callArguments)
#define VARNOCK_WIRE_BODY_Call(ret, name, parameters, arguments, call, callArguments)              \
    ret RuntimeWrapperComChannel::name parameters                                                  \
    {                                                                                              \
        VARNOCK_WIRE_SEND(name, arguments)                                                         \
        return AnswerAs<ret>(answer);                                                              \
    }
#define VARNOCK_WIRE_BODY_Via(ret, name, parameters, arguments, call, callArguments)               \
    ret RuntimeWrapperComChannel::name parameters                                                  \
    {                                                                                              \
        Unused arguments;                                                                          \
        VARNOCK_WIRE_SEND(call, callArguments)                                                     \
        return AnswerAs<ret>(answer);                                                              \
    }
#define VARNOCK_WIRE_BODY_Flag(ret, name, parameters, arguments, call, callArguments)              \
    ret RuntimeWrapperComChannel::name parameters                                                  \
    {                                                                                              \
        VARNOCK_WIRE_SEND(call, callArguments)                                                     \
        flag = answer.Flag();                                                                      \
        return AnswerAs<ret>(answer);                                                              \
    }
#define VARNOCK_WIRE_BODY_OF(ret, name, parameters, arguments, mode, call, callArguments)          \
    VARNOCK_WIRE_BODY_##mode(ret, name, parameters, arguments, call, callArguments)
#define VARNOCK_WIRE_BODY(ret, name, parameters, arguments, block, fake, wire)                     \
    VARNOCK_WITH_WIRE_MODE(VARNOCK_WIRE_BODY_OF, ret, name, parameters, arguments, wire)
#define VARNOCK_CONSOLE_WIRE_BODY(name, printfParameters, formatIndex, firstArg, parameters,       \
                                  arguments, call)                                                 \
    VARNOCK_WIRE_BODY_Via(void, name, parameters, arguments, call, arguments)
VARNOCK_RUNTIME_CALLS(VARNOCK_WIRE_BODY, VARNOCK_CONSOLE_WIRE_BODY)
#undef VARNOCK_CONSOLE_WIRE_BODY
#undef VARNOCK_WIRE_BODY
#undef VARNOCK_WIRE_BODY_OF
#undef VARNOCK_WIRE_BODY_Flag
#undef VARNOCK_WIRE_BODY_Via
#undef VARNOCK_WIRE_BODY_Call
#undef VARNOCK_WIRE_BODY_Own
#undef VARNOCK_WIRE_SEND

// --- messages ----------------------------------------------------------------

void RuntimeWrapperComChannel::FreeMessageRuntime(void* record)
{
    FreeMessageDeleter()(record);
}

// --- Touchstone readers ------------------------------------------------------

void RuntimeWrapperComChannel::SnpDeleteSnpReader(int reader)
{
    // Readers are deleted while blocks are torn down: a runtime that is gone
    // by then has nothing left to delete.
    try
    {
        Call(CallId::SnpDeleteSnpReader, {U(reader)});
    }
    catch (const StdException& e)
    {
        std::cerr << "Block '" << blockLabel << "': SnpDeleteSnpReader(" << reader
                  << ") skipped: " << e.what() << std::endl;
    }
}

void RuntimeWrapperComChannel::SnpGetComplexValue(int reader, const char* parameter,
                                                  double frequency, int portOut, int portIn,
                                                  double& real, double& imaginary)
{
    // Two answers to one request: the status, then the two values.
    Call(CallId::SnpGetComplexValue, {U(reader), S(parameter), frequency, U(portOut), U(portIn)})
        .Release();
    Answer values = ReadAnswer(CallId::SnpGetComplexValue, Link::AnswerKind::F64Pair);
    real = values.value.real;
    imaginary = values.value.imaginary;
}

// --- device parameter texts into the caller's buffer

namespace
{

// The caller's buffer holds 256 bytes: a longer value is cut to 255 characters.
constexpr std::size_t kDeviceParamTextCapacity = 256;

void CopyDeviceParamText(std::string_view value, char* buffer)
{
    std::size_t length = std::min(value.size(), kDeviceParamTextCapacity - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

} // namespace

void RuntimeWrapperComChannel::GetDeviceParamCharPtr(int conn, const char* name, char* buffer)
{
    CopyDeviceParamText(Call(CallId::GetDeviceParamCharPtr, {U(conn), S(name)}).value.data, buffer);
}

void RuntimeWrapperComChannel::GetDeviceParamCharPtr(int conn, const char* name, bool& flag,
                                                     char* buffer)
{
    Answer answer = Call(CallId::GetDeviceParamCharPtr1, {U(conn), S(name)});
    CopyDeviceParamText(answer.value.data, buffer);
    flag = answer.Flag();
}

// --- VISA: answers written through the caller's pointers ----------------------

int RuntimeWrapperComChannel::VisaOpenConn(const char* resource, int* connId, int timeoutMs)
{
    Answer answer = Call(CallId::VisaOpenConn, {S(resource), S(blockName), U(timeoutMs)});
    if (connId != nullptr)
        *connId = answer.Int();
    return answer.value.visaStatus;
}

int RuntimeWrapperComChannel::VisaQueryConn(int conn, const char* command, char** reply, int mode)
{
    Answer answer = Call(CallId::VisaQueryConn, {U(conn), S(command), U(mode)});
    if (reply != nullptr)
        *reply = answer.NewText();
    return answer.value.visaStatus;
}

char* RuntimeWrapperComChannel::VisaReadConnBinary(int conn, int* length, int* status)
{
    Answer answer = Call(CallId::VisaReadConnBinary, {U(conn), U(length == nullptr ? 0 : *length)});
    if (length != nullptr)
        *length = static_cast<int>(answer.value.data.size());
    if (status != nullptr)
        *status = answer.value.visaStatus;
    return answer.NewText();
}

int RuntimeWrapperComChannel::VisaReadConn(int conn, char** reply, int mode)
{
    Answer answer = Call(CallId::VisaReadConn, {U(conn), U(mode)});
    if (reply != nullptr)
        *reply = answer.NewText();
    return answer.value.visaStatus;
}

int RuntimeWrapperComChannel::VisaWriteConn(int conn, const char* data, int length)
{
    if (length < -1 || (data == nullptr && length != 0))
        throw StdException("VisaWriteConn: invalid data (length " + std::to_string(length) + ")");
    Link::SizedData sized{
        length, length == -1 ? S(data) : std::string_view(data, static_cast<std::size_t>(length))};
    return Call(CallId::VisaWriteConn, {U(conn), sized}).Int();
}

void RuntimeWrapperComChannel::VisaGetSavedErrors(int conn, char** text, int mode)
{
    Answer answer = Call(CallId::VisaGetSavedErrors, {U(conn), U(mode)});
    if (text != nullptr)
        *text = answer.NewText();
}

void RuntimeWrapperComChannel::VisaGetResource(int conn, char** text)
{
    Answer answer = Call(CallId::VisaGetResource, {U(conn)});
    if (text != nullptr)
        *text = answer.NewText();
}

int RuntimeWrapperComChannel::VisaConnGetAttr(int conn, unsigned long attribute,
                                              unsigned long long* value)
{
    Answer answer = Call(CallId::VisaConnGetAttr, {U(conn), static_cast<std::uint32_t>(attribute)});
    if (value != nullptr)
        *value = answer.value.number;
    return answer.value.visaStatus;
}

void RuntimeWrapperComChannel::VisaReadUntilBufferEmpty(int conn, std::string& text)
{
    std::uint32_t size = Call(CallId::VisaGetBufferSize, {U(conn)}).value.number;
    text = Call(CallId::VisaGetBuffer, {U(conn), size}).Text();
}

} // namespace Tollmark::Varnock::Common
