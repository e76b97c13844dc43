// Every runtime call of RuntimeWrapperComChannel: the fields it sends (the
// call table gives their framing) and what it takes out of the answer. Most
// follow from their row of RuntimeCallSignatures.h; the ones written out here
// answer through the caller's pointers, take two answers or survive a runtime
// that is gone.

#include "common/BlockBase.h"
#include "common/ComChannelAnswer.h"
#include "common/Exceptions.h"
#include "common/MessageRecord.h"
#include "common/RuntimeWrapperComChannel.h"
#include "common/link/RecordHeader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <type_traits>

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
std::string_view RecordBytes(const void* payload, const char* operation)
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

std::string_view OptionalRecordBytes(const void* payload, const char* operation)
{
    return payload == nullptr ? std::string_view() : RecordBytes(payload, operation);
}

// The 8 bytes of the token that replyHandle points to.
std::string_view TokenBytes(void* replyHandle)
{
    static const char noToken[Link::kTokenSize] = {};
    return {replyHandle == nullptr ? noToken : static_cast<const char*>(replyHandle),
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

// --- the rows marked Call: their fields sent, their answer as the return type

#define VARNOCK_WIRE_BODY_Own(ret, name, parameters, call, fields)
#define VARNOCK_WIRE_BODY_Call(ret, name, parameters, call, fields)                                \
    ret RuntimeWrapperComChannel::name parameters                                                  \
    {                                                                                              \
        return AnswerAs<ret>(Call(CallId::call, {VARNOCK_FIELD_VALUES fields}));                   \
    }
#define VARNOCK_FIELD_VALUES(...) __VA_ARGS__
#define VARNOCK_WIRE_BODY(ret, name, parameters, arguments, block, fake, wire, call, fields)       \
    VARNOCK_WIRE_BODY_##wire(ret, name, parameters, call, fields)
#define VARNOCK_CONSOLE_WIRE_BODY(name, printfParameters, formatIndex, firstArg, parameters,       \
                                  arguments, call, fields)                                         \
    VARNOCK_WIRE_BODY_Call(void, name, parameters, call, fields)
VARNOCK_RUNTIME_CALLS(VARNOCK_WIRE_BODY, VARNOCK_CONSOLE_WIRE_BODY)
#undef VARNOCK_CONSOLE_WIRE_BODY
#undef VARNOCK_WIRE_BODY
#undef VARNOCK_FIELD_VALUES
#undef VARNOCK_WIRE_BODY_Call
#undef VARNOCK_WIRE_BODY_Own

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

// --- device parameters with their dirty flag, and texts into the caller's buffer

double RuntimeWrapperComChannel::GetDeviceParamDouble(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamDouble1, {U(conn), S(name)});
    flag = answer.Flag();
    return answer.value.real;
}

bool RuntimeWrapperComChannel::GetDeviceParamBool(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamBool1, {U(conn), S(name)});
    flag = answer.Flag();
    return answer.Bool();
}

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

int RuntimeWrapperComChannel::GetDeviceParamInt(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamInt1, {U(conn), S(name)});
    flag = answer.Flag();
    return answer.Int();
}

char RuntimeWrapperComChannel::GetDeviceParamChar(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamChar1, {U(conn), S(name)});
    flag = answer.Flag();
    return static_cast<char>(answer.value.number);
}

unsigned char RuntimeWrapperComChannel::GetDeviceParamByte(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamByte1, {U(conn), S(name)});
    flag = answer.Flag();
    return static_cast<unsigned char>(answer.value.number);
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
