#include "common/link/CallTable.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace Tollmark::Varnock::Common::Link
{
namespace
{

constexpr std::pair<CallId, std::string_view> kNames[] = {
#define VARNOCK_CALL_NAME(name, id) {CallId::name, #name},
    VARNOCK_RUNTIME_CALL_IDS(VARNOCK_CALL_NAME)
#undef VARNOCK_CALL_NAME
};

using F = FieldKind;
using A = AnswerKind;

constexpr CallSpec Row(CallId id, std::initializer_list<FieldKind> fields, AnswerKind answer)
{
    CallSpec row{id, {}, static_cast<std::uint8_t>(fields.size()), answer};
    std::size_t i = 0;
    for (FieldKind f : fields)
        row.fieldStorage[i++] = f;
    return row;
}

// The result fields of the four result forms: name, kind, tag, header, unit.
#define RESULT_FIELDS F::Name, F::U32, F::Tag, F::Text, F::Text

constexpr auto MakeTable()
{
    std::array rows{
        Row(CallId::StopThreadRunner, {}, A::Unchecked),
        Row(CallId::StopTimerManual, {F::U32}, A::None),
        Row(CallId::SendAsyncReplyMsgData, {F::Name, F::Text, F::Text, F::Record}, A::None),
        Row(CallId::SendSyncGetPathLoss, {F::Name, F::Text, F::F64, F::F64}, A::F64),
        Row(CallId::AddTraceCommentLine, {F::U32, F::Text}, A::None),
        Row(CallId::SendSyncMsgString, {F::Name, F::Text, F::Text, F::Text}, A::Reply),
        Row(CallId::SendSyncMsgData, {F::Name, F::Text, F::Text, F::Record}, A::Reply),
        Row(CallId::SendSyncMsg, {F::Name, F::Text, F::Text}, A::Reply),
        Row(CallId::SendAsyncMsg, {F::Name, F::Text, F::Text}, A::None),
        Row(CallId::SendAsyncLogTrace, {F::Name, F::Tag, F::U32, F::U8, F::Text}, A::None),
        Row(CallId::SendAsyncMsgData, {F::Name, F::Text, F::Text, F::Record}, A::None),
        Row(CallId::SendSyncLogResultDouble, {RESULT_FIELDS, F::U32, F::F64}, A::None),
        Row(CallId::GetElapsedTimeMsManual, {F::U32}, A::F64),
        Row(CallId::GetGlobalScpiDebugLevel, {}, A::U32),
        Row(CallId::SendSyncSetDutFolderName, {F::Name, F::Text}, A::None),
        Row(CallId::SendAsyncMsgString, {F::Name, F::Text, F::Text, F::Text}, A::None),
        Row(CallId::GetElapsedTime, {F::U32}, A::F64),
        Row(CallId::CreateTimerManual, {F::U32}, A::U32),
        Row(CallId::SendAsyncReplyMsg, {F::Name, F::Text, F::Text}, A::None),
        Row(CallId::SendAsyncReplyMsgString, {F::Name, F::Text, F::Text, F::Text}, A::None),
        Row(CallId::SendReplyMsgData, {F::Name, F::Token, F::Text, F::OptionalRecord}, A::None),
        Row(CallId::SendReplyMsg, {F::Name, F::Token, F::Text, F::OptionalRecord}, A::None),
        Row(CallId::SendReplyMsgString, {F::Name, F::Token, F::Text, F::Text}, A::None),
        Row(CallId::SendLogConsoleColor, {F::Name, F::U32, F::U32, F::Text}, A::None),
        Row(CallId::WaitForAnyAsyncReply, {F::Name}, A::Reply),
        Row(CallId::WaitForAsyncReply, {F::Name, F::Text}, A::Reply),
        Row(CallId::WaitAll, {F::Name}, A::None),
        Row(CallId::DeleteTrace, {F::U32}, A::None),
        Row(CallId::SendLogExecution, {F::Name, F::Text}, A::None),
        Row(CallId::SendLogConsole, {F::Name, F::U32, F::Text}, A::None),
        Row(CallId::StopTimer, {F::U32}, A::None),
        Row(CallId::SendSyncLogConsoleColor, {F::Name, F::U32, F::U32, F::Text}, A::None),
        Row(CallId::SendSyncLogResult, {RESULT_FIELDS, F::Text}, A::None),
        Row(CallId::SendSyncLogConsole, {F::Name, F::U32, F::Text}, A::None),
        Row(CallId::SetDeviceParamByte, {F::U32, F::Text, F::U8}, A::None),
        Row(CallId::VisaSaveErrorQueue, {F::U32}, A::U32),
        Row(CallId::GetGlobalLogLevel, {F::Name}, A::U32),
        Row(CallId::SendAsyncLogResult, {RESULT_FIELDS, F::Text}, A::None),
        Row(CallId::SendSyncLogResultByte, {RESULT_FIELDS, F::U8}, A::None),
        Row(CallId::SendAsyncLogResultDouble, {RESULT_FIELDS, F::U32, F::F64}, A::None),
        Row(CallId::SendSyncLogResultInt, {RESULT_FIELDS, F::U32}, A::None),
        Row(CallId::SendAsyncLogResultInt, {RESULT_FIELDS, F::U32}, A::None),
        Row(CallId::SnpReadFile, {F::U32, F::Text}, A::U32),
        Row(CallId::SendAsyncLogResultByte, {RESULT_FIELDS, F::U8}, A::None),
        Row(CallId::GetTestProcedureName, {}, A::Text),
        Row(CallId::GetDeviceParamChar, {F::U32, F::Text}, A::U8),
        Row(CallId::GetForceCommand, {F::Name}, A::U8),
        Row(CallId::SetForceCommand, {F::Name, F::U8}, A::None),
        Row(CallId::VisaGetResource, {F::U32}, A::Text),
        Row(CallId::SetTraceUnitLine, {F::U32, F::Text}, A::None),
        Row(CallId::SetBlockLogLevel, {F::Name, F::U32}, A::None),
        Row(CallId::StartTimerManual, {F::U32}, A::None),
        Row(CallId::SetGlobalScpiDebugLevel, {F::U32}, A::None),
        Row(CallId::GetElapsedTimeManual, {F::U32}, A::F64),
        Row(CallId::CreateTimer, {}, A::U32),
        Row(CallId::DeleteTimerManual, {F::U32}, A::None),
        Row(CallId::GetElapsedTimeMs, {F::U32}, A::F64),
        Row(CallId::CreateTrace, {F::Text}, A::U32),
        Row(CallId::StartTimer, {F::U32}, A::None),
        Row(CallId::DeleteTimer, {F::U32}, A::None),
        Row(CallId::SetTraceHeaderLine, {F::U32, F::Text}, A::None),
        Row(CallId::AddTraceColumnFromStringUnit,
            {F::U32, F::CountedText, F::U8, F::Text, F::Text, F::U32}, A::None),
        Row(CallId::VisaOpenConn, {F::Text, F::Name, F::U32}, A::VisaId),
        Row(CallId::VisaCloseConn, {F::U32}, A::U32),
        Row(CallId::VisaQueryConn, {F::U32, F::Text, F::U32}, A::VisaText),
        Row(CallId::VisaReadConnBinary, {F::U32, F::U32}, A::VisaBytes),
        Row(CallId::VisaReadConn, {F::U32, F::U32}, A::VisaText),
        Row(CallId::VisaWriteConn, {F::U32, F::SizedData}, A::U32),
        Row(CallId::VisaGetBufferSize, {F::U32}, A::U32),
        Row(CallId::VisaGetBuffer, {F::U32, F::U32}, A::Text),
        Row(CallId::VisaWriteAndWaitTillDone, {F::U32, F::Text, F::U32, F::U8}, A::U32),
        Row(CallId::VisaGetStatus, {F::U32}, A::U32),
        Row(CallId::VisaResetStatus, {F::U32}, A::None),
        Row(CallId::VisaCheckOption, {F::U32, F::Text}, A::U8),
        Row(CallId::SetDeviceParamCharPtr, {F::U32, F::Text, F::U64, F::Text}, A::None),
        Row(CallId::VisaGetSavedErrors, {F::U32, F::U32}, A::Text),
        Row(CallId::SnpDeleteSnpReader, {F::U32}, A::None),
        Row(CallId::VisaConnSetAttr, {F::U32, F::U32, F::U64}, A::U32),
        Row(CallId::VisaConnGetAttr, {F::U32, F::U32}, A::VisaU64),
        Row(CallId::VisaGetSession, {F::U32}, A::U32),
        Row(CallId::SnpCreateReader, {}, A::U32),
        Row(CallId::SnpGetComplexValue, {F::U32, F::Text, F::F64, F::U32, F::U32}, A::ComplexPair),
        Row(CallId::SnpGetAbsValue, {F::U32, F::Text, F::F64, F::U32, F::U32}, A::F64),
        Row(CallId::SnpGetPhase, {F::U32, F::Text, F::F64, F::U32, F::U32}, A::F64),
        Row(CallId::RemoteCopy, {F::Name, F::Text, F::Text, F::Text}, A::U8),
        Row(CallId::GetPath, {F::U32}, A::Text),
        Row(CallId::SetDeviceParamInt, {F::U32, F::Text, F::U32}, A::None),
        Row(CallId::SetDeviceParamDouble, {F::U32, F::Text, F::F64}, A::None),
        Row(CallId::SetDeviceParamBool, {F::U32, F::Text, F::U8}, A::None),
        Row(CallId::SetDeviceParamChar, {F::U32, F::Text, F::U8}, A::None),
        Row(CallId::GetDeviceParamDouble, {F::U32, F::Text}, A::F64),
        Row(CallId::GetDeviceParamBool, {F::U32, F::Text}, A::U8),
        Row(CallId::GetDeviceParamCharPtr, {F::U32, F::Text}, A::Text),
        Row(CallId::GetDeviceParamInt, {F::U32, F::Text}, A::U32),
        Row(CallId::GetDeviceParamByte, {F::U32, F::Text}, A::U8),
        Row(CallId::GetDeviceParamDouble1, {F::U32, F::Text}, A::F64Flag),
        Row(CallId::GetDeviceParamBool1, {F::U32, F::Text}, A::U8Flag),
        Row(CallId::GetDeviceParamCharPtr1, {F::U32, F::Text}, A::TextFlag),
        Row(CallId::GetDeviceParamInt1, {F::U32, F::Text}, A::U32Flag),
        Row(CallId::GetDeviceParamChar1, {F::U32, F::Text}, A::U8Flag),
        Row(CallId::GetDeviceParamByte1, {F::U32, F::Text}, A::U8Flag),
        Row(CallId::GetDeviceParamDirtyFlag, {F::U32, F::Text}, A::U8),
        Row(CallId::SetDeviceParamDirtyFlag, {F::U32, F::Text, F::U8}, A::None),
        Row(CallId::SetDirtyAllParameters, {F::U32}, A::None),
        Row(CallId::GetFirmwareVersion, {F::Name}, A::Text),
        Row(CallId::SetFirmwareVersion, {F::Name, F::Text}, A::None),
        Row(CallId::SetDutFolderName, {F::Name, F::Text}, A::None),
        Row(CallId::SequencerAbort, {F::Name, F::U32}, A::None),
    };
    std::sort(rows.begin(), rows.end(),
              [](const CallSpec& a, const CallSpec& b) { return a.id < b.id; });
    return rows;
}

#undef RESULT_FIELDS

constexpr auto kCalls = MakeTable();

static_assert(std::adjacent_find(kCalls.begin(), kCalls.end(),
                                 [](const CallSpec& a, const CallSpec& b)
                                 { return a.id == b.id; }) == kCalls.end(),
              "every call appears once");

} // namespace

std::string_view CallName(std::uint32_t id)
{
    for (const auto& [callId, name] : kNames)
        if (static_cast<std::uint32_t>(callId) == id)
            return name;
    return {};
}

std::size_t AssignedCallIdCount()
{
    return std::size(kNames);
}

std::span<const CallSpec> RuntimeCalls()
{
    return kCalls;
}

const CallSpec* FindCall(std::uint32_t id)
{
    auto it = std::lower_bound(kCalls.begin(), kCalls.end(), id,
                               [](const CallSpec& row, std::uint32_t v)
                               { return static_cast<std::uint32_t>(row.id) < v; });
    if (it == kCalls.end() || static_cast<std::uint32_t>(it->id) != id)
        return nullptr;
    return &*it;
}

const CallSpec& CallSpecOf(CallId id)
{
    if (const CallSpec* row = FindCall(static_cast<std::uint32_t>(id)))
        return *row;
    throw std::logic_error("runtime call " + std::string(CallName(id)) + " is not sent by a block");
}

} // namespace Tollmark::Varnock::Common::Link
