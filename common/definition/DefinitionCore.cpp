// The part of every generated definition class that is the same for every block
// (DefinitionCore.h).
#include "common/definition/DefinitionCore.h"

#include "common/Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Tollmark::Varnock::Common
{

namespace
{

// Text capacity of a device-parameter read; longer stored texts cannot be read.
constexpr std::size_t kDeviceParamTextBuffer = 256;

// The rows of VARNOCK_VISA_STD_CALLS, numbered in their order.
enum StdOperation
{
#define VARNOCK_STD_OPERATION(result, name, ...) Std##name,
    VARNOCK_VISA_STD_CALLS(VARNOCK_STD_OPERATION)
#undef VARNOCK_STD_OPERATION
};

// What each operation on the standard connection logs when it is not open.
#define VARNOCK_NOT_OPENED_TEXT(result, name, parameters, twin, twinArguments, notOpenedResult,    \
                                logName)                                                           \
    logName ": Visa standard connection not opened. Call VisaStdOpen first.",
constexpr const char* kNotOpenedTexts[] = {VARNOCK_VISA_STD_CALLS(VARNOCK_NOT_OPENED_TEXT)};
#undef VARNOCK_NOT_OPENED_TEXT
static_assert(std::size(kNotOpenedTexts) == StdVisaStdGetAttr + 1);

constexpr int kNotOpened = -1;

} // namespace

DefinitionCore::DefinitionCore(BlockInstanceDllInfo info, ParameterReset resetParameters)
    : BlockBase(info), resetParameters_(resetParameters)
{
}

DefinitionCore::~DefinitionCore() = default;

int DefinitionCore::VisaOpen(std::string resource, int* connId)
{
    const int status = BlockBase::VisaOpen(std::move(resource), connId);
    resetParameters_(*this);
    return status;
}

int DefinitionCore::VisaStdOpen(std::string resource)
{
    const int status = VisaOpen(std::move(resource), &visaStdConnId);
    resetParameters_(*this);
    return status;
}

bool DefinitionCore::StdConnectionOpen(int operation)
{
    if (visaStdConnId != 0)
        return true;
    SendLogConsole(1, std::string(kNotOpenedTexts[operation]));
    return false;
}

void DefinitionCore::VisaResetStatus(int conn)
{
    GetRuntimeWrapper()->VisaResetStatus(conn);
}

// Each operation on the standard connection: its explicit-id twin on the
// standard connection once it is open, else the "not opened" line and the
// row's failure result.
#define VARNOCK_STD_BODY(result, name, parameters, twin, twinArguments, notOpenedResult, ...)      \
    result DefinitionCore::name parameters                                                         \
    {                                                                                              \
        const int conn = visaStdConnId;                                                            \
        return StdConnectionOpen(Std##name) ? twin twinArguments : notOpenedResult;                \
    }
VARNOCK_VISA_STD_CALLS(VARNOCK_STD_BODY)
#undef VARNOCK_STD_BODY

void DefinitionCore::SetDirtyAllParameters(int conn)
{
    DeviceParams().SetDirtyAllParameters(conn);
}

void DefinitionCore::SetDirtyAllParameters()
{
    // Uses the current standard id without the open check, so nothing is logged here when no
    // connection is open.
    SetDirtyAllParameters(VisaStdGetConnId());
}

RecordPtr<Internal::ReplyCheckBlockType>
DefinitionCore::CreateReplyCheckBlockTypePtr(bool checkResult, const char* checkMessage)
{
    RequireText("CreateReplyCheckBlockTypePtr", "CheckMessage", checkMessage);
    RecordPtr<Internal::ReplyCheckBlockType> record(static_cast<Internal::ReplyCheckBlockType*>(
        NewRecord(sizeof(Internal::ReplyCheckBlockType))));
    RecordFields::WriteBool(record.get(), offsetof(Internal::ReplyCheckBlockType, CheckResult),
                            checkResult);
    RecordFields::WriteText(record.get(), offsetof(Internal::ReplyCheckBlockType, CheckMessage),
                            sizeof(Internal::ReplyCheckBlockType::CheckMessage), checkMessage);
    return record;
}

RecordPtr<Internal::ReplyCatchType> DefinitionCore::CreateReplyCatchTypePtr()
{
    return RecordPtr<Internal::ReplyCatchType>(
        static_cast<Internal::ReplyCatchType*>(NewRecord(sizeof(Internal::ReplyCatchType))));
}

// The caller must put the returned pointer into an owning handle; nothing here keeps track of it.
// The context values are read at the time of the call, so a record made during a dispatch carries
// that call's context.
void* DefinitionCore::NewRecord(std::size_t payloadSize)
{
    void* payload = CreateMessageRecord(payloadSize, GetContextWord0(), GetContextWord1(),
                                        GetContextWord2(), GetContextByte(), GetContextWord3());
    // Clears payloadSize bytes from the payload on, so a field that a creator does not set reads
    // as zero rather than as leftover memory.
    std::memset(payload, 0, payloadSize);
    return payload;
}

void* DefinitionCore::NewTextRecord(const char* format, va_list args)
{
    if (!format)
        throw std::invalid_argument("A text reply needs a format text, not a null pointer.");
    return CreateTextMessageRecord(ContextOf(*this), format, args);
}

void DefinitionCore::RequireText(const char* creator, const char* field, const char* text)
{
    if (!text)
        throw std::invalid_argument(std::string(creator) + ": the text " + field +
                                    " is a null pointer.");
}

// A null handle and a handle addressing a zero token both mean that no reply is expected. In both
// cases the dispatch still runs the function but sends nothing.
bool DefinitionCore::ReplyWanted(void* replyHandle)
{
    if (!replyHandle)
        return false;
    std::uint64_t token;
    // Copying the bytes avoids reading through a cast pointer, which would need suitable alignment
    // and type at that address.
    std::memcpy(&token, replyHandle, sizeof token);
    return token != 0;
}

void* DefinitionCore::CheckedParameter(const char* functionId, void* payload,
                                       std::size_t payloadSize)
{
    if (!payload)
        throw std::invalid_argument(std::string("Block function ") + functionId +
                                    " was called without a parameter record.");
    const std::int64_t recordSize = ReadMessageHeader(payload).recordSize;
    const std::int64_t needed = static_cast<std::int64_t>(payloadSize + kMessageHeaderSize);
    if (recordSize < needed)
        throw std::invalid_argument(std::string("Block function ") + functionId +
                                    ": the parameter record has " + std::to_string(recordSize) +
                                    " bytes, its record type needs " + std::to_string(needed) +
                                    " bytes.");
    return payload;
}

void DefinitionCore::CheckReplySize(const char* functionId, const void* record,
                                    std::size_t payloadSize)
{
    const std::int64_t recordSize = ReadMessageHeader(record).recordSize;
    const std::int64_t needed = static_cast<std::int64_t>(payloadSize + kMessageHeaderSize);
    if (recordSize < needed)
        throw BlockException(std::string("The reply of ") + functionId + " has " +
                             std::to_string(recordSize) + " bytes, its record type needs " +
                             std::to_string(needed) + " bytes.");
}

// Called when a block function hands back an empty handle. It does not return, so the code after
// it in RunBlockFunction can rely on a record being there.
void DefinitionCore::ThrowNoReply(const char* functionId)
{
    throw BlockException(std::string("Block function ") + functionId +
                         " returned no reply record.");
}

// Fetches the wrapper anew on every call and turns a missing one into an exception, so the
// parameter methods can use the reference without a test of their own.
IDeviceParam& DefinitionCore::DeviceParams()
{
    IDeviceParam* store = GetRuntimeWrapper();
    if (!store)
        throw BlockException("The block has no runtime wrapper for its device parameters.");
    return *store;
}

double DefinitionCore::ReadParamDouble(int conn, const char* name, bool& flag)
{
    return DeviceParams().GetDeviceParamDouble(conn, name, flag);
}

bool DefinitionCore::ReadParamBool(int conn, const char* name, bool& flag)
{
    return DeviceParams().GetDeviceParamBool(conn, name, flag);
}

std::string DefinitionCore::ReadParamText(int conn, const char* name, bool& flag)
{
    char buffer[kDeviceParamTextBuffer] = {};
    DeviceParams().GetDeviceParamCharPtr(conn, name, flag, buffer);
    return RecordFields::ReadText(buffer, 0, sizeof buffer);
}

// Writing also clears the dirty flag, and in this order: after writing 2.5, ParamDirtyOrDiffDouble
// is false for 2.5 and true for 3.0. After MarkParamDirty it is true for 2.5 as well.
void DefinitionCore::WriteParamDouble(int conn, const char* name, double value)
{
    IDeviceParam& store = DeviceParams();
    store.SetDeviceParamDouble(conn, name, value);
    store.SetDeviceParamDirtyFlag(conn, name, false);
}

void DefinitionCore::WriteParamBool(int conn, const char* name, bool value)
{
    IDeviceParam& store = DeviceParams();
    store.SetDeviceParamBool(conn, name, value);
    store.SetDeviceParamDirtyFlag(conn, name, false);
}

void DefinitionCore::WriteParamText(int conn, const char* name, const char* value)
{
    // Must come before strlen and the std::string construction, which both need a real text. The
    // parameter's name serves as the field name in the error.
    RequireText("SetValue", name, value);
    IDeviceParam& store = DeviceParams();
    // The length includes the terminating null character, so "ABC" is stored with length 4.
    store.SetDeviceParamCharPtr(conn, name, std::strlen(value) + 1, std::string(value));
    store.SetDeviceParamDirtyFlag(conn, name, false);
}

// Leaves the stored value untouched; the next ParamDirtyOrDiff call then answers true even for an
// equal value.
void DefinitionCore::MarkParamDirty(int conn, const char* name)
{
    DeviceParams().SetDeviceParamDirtyFlag(conn, name, true);
}

bool DefinitionCore::ParamDirtyOrDiffDouble(int conn, const char* name, double value)
{
    IDeviceParam& store = DeviceParams();
    // Exact comparison: a NaN on either side counts as different.
    return store.GetDeviceParamDouble(conn, name) != value ||
           store.GetDeviceParamDirtyFlag(conn, name);
}

bool DefinitionCore::ParamDirtyOrDiffBool(int conn, const char* name, bool value)
{
    IDeviceParam& store = DeviceParams();
    // The dirty flag is only asked for when the values agree, since a difference already settles
    // the answer.
    return store.GetDeviceParamBool(conn, name) != value ||
           store.GetDeviceParamDirtyFlag(conn, name);
}

bool DefinitionCore::ParamDirtyOrDiffText(int conn, const char* name, const char* value)
{
    RequireText("IsDirtyOrDiff", name, value);
    IDeviceParam& store = DeviceParams();
    char buffer[kDeviceParamTextBuffer] = {};
    store.GetDeviceParamCharPtr(conn, name, buffer);
    return RecordFields::ReadText(buffer, 0, sizeof buffer) != value ||
           store.GetDeviceParamDirtyFlag(conn, name);
}

bool DefinitionCore::ForceCommand()
{
    return DeviceParams().GetForceCommand();
}

// The end of a dispatch whose function id matched no table entry. The log names the call by its
// result tag, not by the function id.
void DefinitionCore::RefuseUnknownFunction(const std::string& resultTag, void*& replyHandle,
                                           const std::string& replyRoute)
{
    SendLogConsole(2, "BlockFunction '%s' isn't implemented in Block. '%s' will not be executed.",
                   resultTag.c_str(), resultTag.c_str());
    // A caller that expects a reply is still answered, with a null record in place of data.
    // Rebuilding the route from c_str() cuts it at the first null character, so padding after the
    // text is not sent along.
    if (ReplyWanted(replyHandle))
        SendReplyMsgData(replyHandle, std::string(replyRoute.c_str()), nullptr);
}

} // namespace Tollmark::Varnock::Common
