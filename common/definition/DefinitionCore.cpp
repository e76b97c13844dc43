/*
 * Carries the work that generated block classes share: calls on the standard VISA connection,
 * device-parameter access, creation of reply records and the checks around a dispatched block
 * function. The VisaStd calls pass through StdConnectionOpen and then go to the general call with
 * visaStdConnId, so VisaStdOpen has to come first. Parameter reads and writes reach the runtime's
 * store through DeviceParams, where a value and its dirty flag together decide whether a command
 * counts as needed. Records come from NewRecord or NewTextRecord with the context of the current
 * call, so the dispatch sets that context before a block function runs.
 */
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
constexpr std::size_t DeviceParamTextBuffer = 256;

// The values index NotOpenedTexts, so a new operation must be inserted at the same position in
// both lists.
enum StdOperation
{
    StdClose,
    StdGetStatus,
    StdWrite,
    StdWriteBinary,
    StdRead,
    StdReadBinary,
    StdQuery,
    StdWriteAndWaitTillDone,
    StdCheckOption,
    StdGetSavedErrors,
    StdSaveErrorQueue,
    StdGetResource,
    StdSetAttr,
    StdGetAttr,
};

// What each operation on the standard connection logs when it is not open.
constexpr const char* NotOpenedTexts[] = {
    "VisaStdClose: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdGetStatus: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdWrite: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdWrite: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdRead: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdReadBinary: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdQuery: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaWriteAndWaitTillDone: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdCheckOption: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdGetSavedErrors: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaSaveErrorQueue: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdGetResource: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdSetAttr: Visa standard connection not opened. Call VisaStdOpen first.",
    "VisaStdGetAttr: Visa standard connection not opened. Call VisaStdOpen first.",
};
// Compares only the counts: StdGetAttr is 13, so 14 texts are required. Two swapped entries would
// still compile and log the wrong text.
static_assert(std::size(NotOpenedTexts) == StdGetAttr + 1);

// Returned by the int operations on the standard connection when it is not open, except
// VisaStdGetStatus, which returns a VISA status instead.
constexpr int NotOpened = -1;

} // namespace

// Only stores the reset function; it first runs on an open, so constructing a block leaves the
// device parameters alone.
DefinitionCore::DefinitionCore(BlockInstanceDllInfo info, ParameterReset resetParameters)
    : BlockBase(info), resetParameters(resetParameters)
{
}

DefinitionCore::~DefinitionCore() = default;

// The reset concerns the standard connection's parameters even when another connection is being
// opened, and it also runs after a failed open. The status is kept first, so the caller still sees
// how the open went.
int DefinitionCore::VisaOpen(std::string resource, int* connId)
{
    const int status = BlockBase::VisaOpen(std::move(resource), connId);
    resetParameters(*this);
    return status;
}

int DefinitionCore::VisaStdOpen(std::string resource)
{
    // Passing the address of visaStdConnId lets the open store the id where the VisaStd operations
    // look for it. The call is virtual, so an override in a derived class takes part; the reset
    // below holds whatever that override does.
    const int status = VisaOpen(std::move(resource), &visaStdConnId);
    resetParameters(*this);
    return status;
}

// The common gate of the VisaStd operations; operation only selects the text to log. Id 0 stands
// for no connection, any other value passes without asking VISA whether the session is still
// alive.
bool DefinitionCore::StdConnectionOpen(int operation)
{
    if (visaStdConnId != 0)
        return true;
    SendLogConsole(1, std::string(NotOpenedTexts[operation]));
    return false;
}

int DefinitionCore::VisaStdClose()
{
    return StdConnectionOpen(StdClose) ? VisaClose(visaStdConnId) : NotOpened;
}

int DefinitionCore::VisaStdGetStatus(int emulationValue)
{
    // A closed connection gives VisaInvalidSession even if the caller supplied an emulation value,
    // because emulationValue is only used by VisaGetStatus.
    return StdConnectionOpen(StdGetStatus) ? VisaGetStatus(visaStdConnId, emulationValue)
                                           : VisaInvalidSession;
}

void DefinitionCore::VisaResetStatus(int conn)
{
    GetRuntimeWrapper()->VisaResetStatus(conn);
}

int DefinitionCore::VisaStdWrite(const std::string& command)
{
    return StdConnectionOpen(StdWrite) ? VisaWrite(visaStdConnId, command) : NotOpened;
}

int DefinitionCore::VisaStdWriteBinary(const char* data, int length)
{
    return StdConnectionOpen(StdWriteBinary) ? VisaWriteBinary(visaStdConnId, data, length)
                                             : NotOpened;
}

// When the connection is not open, reply keeps its former content, so callers must look at the
// returned status before using it.
int DefinitionCore::VisaStdRead(std::string& reply, int mode, const std::string& emulationReply)
{
    return StdConnectionOpen(StdRead) ? VisaRead(visaStdConnId, reply, mode, emulationReply)
                                      : NotOpened;
}

int DefinitionCore::VisaStdReadBinary(int* length, char*& data, char* emulationData,
                                      int emulationLength)
{
    return StdConnectionOpen(StdReadBinary)
               ? VisaReadBinary(visaStdConnId, length, data, emulationData, emulationLength)
               : NotOpened;
}

int DefinitionCore::VisaStdQuery(const std::string& command, std::string& reply, int mode,
                                 const std::string& emulationReply)
{
    return StdConnectionOpen(StdQuery)
               ? VisaQuery(visaStdConnId, command, reply, mode, emulationReply)
               : NotOpened;
}

int DefinitionCore::VisaStdWriteAndWaitTillDone(const std::string& command, int timeoutMs,
                                                bool flag)
{
    return StdConnectionOpen(StdWriteAndWaitTillDone)
               ? VisaWriteAndWaitTillDone(visaStdConnId, command, timeoutMs, flag)
               : NotOpened;
}

// False has two meanings here: the option check said no, or the connection is not open. Only the
// log tells them apart.
bool DefinitionCore::VisaStdCheckOption(const std::string& option, bool emulationValue)
{
    return StdConnectionOpen(StdCheckOption)
               ? VisaCheckOption(visaStdConnId, option, emulationValue)
               : false;
}

// There is no status to return: on a closed connection errors stays as the caller passed it, and
// only the log shows that nothing was fetched.
void DefinitionCore::VisaStdGetSavedErrors(std::string& errors, int mode,
                                           const std::string& emulationErrors)
{
    if (StdConnectionOpen(StdGetSavedErrors))
        VisaGetSavedErrors(visaStdConnId, errors, mode, emulationErrors);
}

int DefinitionCore::VisaStdSaveErrorQueue()
{
    return StdConnectionOpen(StdSaveErrorQueue) ? VisaSaveErrorQueue(visaStdConnId) : NotOpened;
}

void DefinitionCore::VisaStdGetResource(std::string& resource, const std::string& emulationResource)
{
    if (StdConnectionOpen(StdGetResource))
        VisaGetResource(visaStdConnId, resource, emulationResource);
}

int DefinitionCore::VisaStdSetAttr(unsigned long attribute, unsigned long long value)
{
    return StdConnectionOpen(StdSetAttr) ? VisaSetAttr(visaStdConnId, attribute, value) : NotOpened;
}

// On a closed connection value is not written, not even with emulationValue.
int DefinitionCore::VisaStdGetAttr(unsigned long attribute, unsigned long long* value,
                                   unsigned long long emulationValue)
{
    return StdConnectionOpen(StdGetAttr)
               ? VisaGetAttr(visaStdConnId, attribute, value, emulationValue)
               : NotOpened;
}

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
DefinitionCore::CreateReplyCheckBlockTypePtr(bool CheckResult, const char* CheckMessage)
{
    // Checked before the record is allocated, so a refused text leaves no record to free.
    RequireText("CreateReplyCheckBlockTypePtr", "CheckMessage", CheckMessage);
    // The handle takes ownership at once, so the record is freed if one of the field writes below
    // throws.
    RecordPtr<Internal::ReplyCheckBlockType> record(static_cast<Internal::ReplyCheckBlockType*>(
        NewRecord(sizeof(Internal::ReplyCheckBlockType))));
    RecordFields::WriteBool(record.get(), offsetof(Internal::ReplyCheckBlockType, CheckResult),
                            CheckResult);
    // The size of the CheckMessage field is passed as the limit, so the writer knows how much room
    // the text has inside the record.
    RecordFields::WriteText(record.get(), offsetof(Internal::ReplyCheckBlockType, CheckMessage),
                            sizeof(Internal::ReplyCheckBlockType::CheckMessage), CheckMessage);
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

// Runs while BorrowedRecord is being built, so a block function only starts with a record that is
// long enough for its type. The same pointer comes back and ownership stays with the caller.
void* DefinitionCore::CheckedParameter(const char* functionId, void* payload,
                                       std::size_t payloadSize)
{
    if (!payload)
        throw std::invalid_argument(std::string("Block function ") + functionId +
                                    " was called without a parameter record.");
    const std::int64_t recordSize = ReadMessageHeader(payload).recordSize;
    // The recorded size counts the header too, hence the sum: a 40-byte payload needs 40 plus
    // MessageHeaderSize. The signed type makes a negative recorded size fail the test as too
    // short, where an unsigned comparison would take it for a huge one.
    const std::int64_t needed = static_cast<std::int64_t>(payloadSize + MessageHeaderSize);
    if (recordSize < needed)
        throw std::invalid_argument(std::string("Block function ") + functionId +
                                    ": the parameter record has " + std::to_string(recordSize) +
                                    " bytes, its record type needs " + std::to_string(needed) +
                                    " bytes.");
    return payload;
}

// The counterpart of CheckedParameter for replies from other blocks. It throws BlockException,
// since the fault lies with the answering block and not with an argument. AdoptReply already owns
// the record by then, so a refused reply is freed.
void DefinitionCore::CheckReplySize(const char* functionId, const void* record,
                                    std::size_t payloadSize)
{
    const std::int64_t recordSize = ReadMessageHeader(record).recordSize;
    const std::int64_t needed = static_cast<std::int64_t>(payloadSize + MessageHeaderSize);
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
    // Zero-filled, so the text reads as empty if the store writes nothing into it.
    char buffer[DeviceParamTextBuffer] = {};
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

// Compares contents, not pointers: the stored text is read back into a local buffer and compared
// character by character, case included.
bool DefinitionCore::ParamDirtyOrDiffText(int conn, const char* name, const char* value)
{
    RequireText("IsDirtyOrDiff", name, value);
    IDeviceParam& store = DeviceParams();
    char buffer[DeviceParamTextBuffer] = {};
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
