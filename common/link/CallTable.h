#pragma once
// The runtime calls that a block sends: for each one its request fields (after
// the u32 id) and the kind of its answer. One encoder and one decoder walk this
// table (RuntimeCallCodec.h); no call is framed by hand, and the runtime's
// dispatch to its handler is derived from the same rows.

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

// X(name, (request fields as F::FieldKind), AnswerKind, served by) for every call a block
// sends; served by Handler: the runtime-call handler's method of the same
// name, Link: the block link itself.
#define VARNOCK_RUNTIME_CALL_ROWS(X)                                                               \
    X(StopThreadRunner, (), Unchecked, Link)                                                       \
    X(StopTimerManual, (F::U32), None, Handler)                                                    \
    X(SendAsyncReplyMsgData, (F::Name, F::Text, F::Text, F::Record), None, Handler)                \
    X(SendSyncGetPathLoss, (F::Name, F::Text, F::F64, F::F64), F64, Handler)                       \
    X(AddTraceCommentLine, (F::U32, F::Text), None, Handler)                                       \
    X(SendSyncMsgString, (F::Name, F::Text, F::Text, F::Text), Reply, Handler)                     \
    X(SendSyncMsgData, (F::Name, F::Text, F::Text, F::Record), Reply, Handler)                     \
    X(SendSyncMsg, (F::Name, F::Text, F::Text), Reply, Handler)                                    \
    X(SendAsyncMsg, (F::Name, F::Text, F::Text), None, Handler)                                    \
    X(SendAsyncLogTrace, (F::Name, F::Tag, F::U32, F::U8, F::Text), None, Handler)                 \
    X(SendAsyncMsgData, (F::Name, F::Text, F::Text, F::Record), None, Handler)                     \
    X(SendSyncLogResultDouble, (VARNOCK_RESULT_FIELDS, F::U32, F::F64), None, Handler)             \
    X(GetElapsedTimeMsManual, (F::U32), F64, Handler)                                              \
    X(GetGlobalScpiDebugLevel, (), U32, Handler)                                                   \
    X(SendSyncSetDutFolderName, (F::Name, F::Text), None, Handler)                                 \
    X(SendAsyncMsgString, (F::Name, F::Text, F::Text, F::Text), None, Handler)                     \
    X(GetElapsedTime, (F::U32), F64, Handler)                                                      \
    X(CreateTimerManual, (F::U32), U32, Handler)                                                   \
    X(SendAsyncReplyMsg, (F::Name, F::Text, F::Text), None, Handler)                               \
    X(SendAsyncReplyMsgString, (F::Name, F::Text, F::Text, F::Text), None, Handler)                \
    X(SendReplyMsgData, (F::Name, F::Token, F::Text, F::OptionalRecord), None, Handler)            \
    X(SendReplyMsg, (F::Name, F::Token, F::Text, F::OptionalRecord), None, Handler)                \
    X(SendReplyMsgString, (F::Name, F::Token, F::Text, F::Text), None, Handler)                    \
    X(SendLogConsoleColor, (F::Name, F::U32, F::U32, F::Text), None, Handler)                      \
    X(WaitForAnyAsyncReply, (F::Name), Reply, Handler)                                             \
    X(WaitForAsyncReply, (F::Name, F::Text), Reply, Handler)                                       \
    X(WaitAll, (F::Name), None, Handler)                                                           \
    X(DeleteTrace, (F::U32), None, Handler)                                                        \
    X(SendLogExecution, (F::Name, F::Text), None, Handler)                                         \
    X(SendLogConsole, (F::Name, F::U32, F::Text), None, Handler)                                   \
    X(StopTimer, (F::U32), None, Handler)                                                          \
    X(SendSyncLogConsoleColor, (F::Name, F::U32, F::U32, F::Text), None, Handler)                  \
    X(SendSyncLogResult, (VARNOCK_RESULT_FIELDS, F::Text), None, Handler)                          \
    X(SendSyncLogConsole, (F::Name, F::U32, F::Text), None, Handler)                               \
    X(SetDeviceParamByte, (F::U32, F::Text, F::U8), None, Handler)                                 \
    X(VisaSaveErrorQueue, (F::U32), U32, Handler)                                                  \
    X(GetGlobalLogLevel, (F::Name), U32, Handler)                                                  \
    X(SendAsyncLogResult, (VARNOCK_RESULT_FIELDS, F::Text), None, Handler)                         \
    X(SendSyncLogResultByte, (VARNOCK_RESULT_FIELDS, F::U8), None, Handler)                        \
    X(SendAsyncLogResultDouble, (VARNOCK_RESULT_FIELDS, F::U32, F::F64), None, Handler)            \
    X(SendSyncLogResultInt, (VARNOCK_RESULT_FIELDS, F::U32), None, Handler)                        \
    X(SendAsyncLogResultInt, (VARNOCK_RESULT_FIELDS, F::U32), None, Handler)                       \
    X(SnpReadFile, (F::U32, F::Text), U32, Handler)                                                \
    X(SendAsyncLogResultByte, (VARNOCK_RESULT_FIELDS, F::U8), None, Handler)                       \
    X(GetTestProcedureName, (), Text, Handler)                                                     \
    X(GetDeviceParamChar, (F::U32, F::Text), U8, Handler)                                          \
    X(GetForceCommand, (F::Name), U8, Handler)                                                     \
    X(SetForceCommand, (F::Name, F::U8), None, Handler)                                            \
    X(VisaGetResource, (F::U32), Text, Handler)                                                    \
    X(SetTraceUnitLine, (F::U32, F::Text), None, Handler)                                          \
    X(SetBlockLogLevel, (F::Name, F::U32), None, Handler)                                          \
    X(StartTimerManual, (F::U32), None, Handler)                                                   \
    X(SetGlobalScpiDebugLevel, (F::U32), None, Handler)                                            \
    X(GetElapsedTimeManual, (F::U32), F64, Handler)                                                \
    X(CreateTimer, (), U32, Handler)                                                               \
    X(DeleteTimerManual, (F::U32), None, Handler)                                                  \
    X(GetElapsedTimeMs, (F::U32), F64, Handler)                                                    \
    X(CreateTrace, (F::Text), U32, Handler)                                                        \
    X(StartTimer, (F::U32), None, Handler)                                                         \
    X(DeleteTimer, (F::U32), None, Handler)                                                        \
    X(SetTraceHeaderLine, (F::U32, F::Text), None, Handler)                                        \
    X(AddTraceColumnFromStringUnit, (F::U32, F::CountedText, F::U8, F::Text, F::Text, F::U32),     \
      None, Handler)                                                                               \
    X(VisaOpenConn, (F::Text, F::Name, F::U32), VisaId, Handler)                                   \
    X(VisaCloseConn, (F::U32), U32, Handler)                                                       \
    X(VisaQueryConn, (F::U32, F::Text, F::U32), VisaText, Handler)                                 \
    X(VisaReadConnBinary, (F::U32, F::U32), VisaBytes, Handler)                                    \
    X(VisaReadConn, (F::U32, F::U32), VisaText, Handler)                                           \
    X(VisaWriteConn, (F::U32, F::SizedData), U32, Handler)                                         \
    X(VisaGetBufferSize, (F::U32), U32, Handler)                                                   \
    X(VisaGetBuffer, (F::U32, F::U32), Text, Handler)                                              \
    X(VisaWriteAndWaitTillDone, (F::U32, F::Text, F::U32, F::U8), U32, Handler)                    \
    X(VisaGetStatus, (F::U32), U32, Handler)                                                       \
    X(VisaResetStatus, (F::U32), None, Handler)                                                    \
    X(VisaCheckOption, (F::U32, F::Text), U8, Handler)                                             \
    X(SetDeviceParamCharPtr, (F::U32, F::Text, F::U64, F::Text), None, Handler)                    \
    X(VisaGetSavedErrors, (F::U32, F::U32), Text, Handler)                                         \
    X(SnpDeleteSnpReader, (F::U32), None, Handler)                                                 \
    X(VisaConnSetAttr, (F::U32, F::U32, F::U64), U32, Handler)                                     \
    X(VisaConnGetAttr, (F::U32, F::U32), VisaU64, Handler)                                         \
    X(VisaGetSession, (F::U32), U32, Handler)                                                      \
    X(SnpCreateReader, (), U32, Handler)                                                           \
    X(SnpGetComplexValue, (F::U32, F::Text, F::F64, F::U32, F::U32), ComplexPair, Handler)         \
    X(SnpGetAbsValue, (F::U32, F::Text, F::F64, F::U32, F::U32), F64, Handler)                     \
    X(SnpGetPhase, (F::U32, F::Text, F::F64, F::U32, F::U32), F64, Handler)                        \
    X(RemoteCopy, (F::Name, F::Text, F::Text, F::Text), U8, Handler)                               \
    X(GetPath, (F::U32), Text, Handler)                                                            \
    X(SetDeviceParamInt, (F::U32, F::Text, F::U32), None, Handler)                                 \
    X(SetDeviceParamDouble, (F::U32, F::Text, F::F64), None, Handler)                              \
    X(SetDeviceParamBool, (F::U32, F::Text, F::U8), None, Handler)                                 \
    X(SetDeviceParamChar, (F::U32, F::Text, F::U8), None, Handler)                                 \
    X(GetDeviceParamDouble, (F::U32, F::Text), F64, Handler)                                       \
    X(GetDeviceParamBool, (F::U32, F::Text), U8, Handler)                                          \
    X(GetDeviceParamCharPtr, (F::U32, F::Text), Text, Handler)                                     \
    X(GetDeviceParamInt, (F::U32, F::Text), U32, Handler)                                          \
    X(GetDeviceParamByte, (F::U32, F::Text), U8, Handler)                                          \
    X(GetDeviceParamDouble1, (F::U32, F::Text), F64Flag, Handler)                                  \
    X(GetDeviceParamBool1, (F::U32, F::Text), U8Flag, Handler)                                     \
    X(GetDeviceParamCharPtr1, (F::U32, F::Text), TextFlag, Handler)                                \
    X(GetDeviceParamInt1, (F::U32, F::Text), U32Flag, Handler)                                     \
    X(GetDeviceParamChar1, (F::U32, F::Text), U8Flag, Handler)                                     \
    X(GetDeviceParamByte1, (F::U32, F::Text), U8Flag, Handler)                                     \
    X(GetDeviceParamDirtyFlag, (F::U32, F::Text), U8, Handler)                                     \
    X(SetDeviceParamDirtyFlag, (F::U32, F::Text, F::U8), None, Handler)                            \
    X(SetDirtyAllParameters, (F::U32), None, Handler)                                              \
    X(GetFirmwareVersion, (F::Name), Text, Handler)                                                \
    X(SetFirmwareVersion, (F::Name, F::Text), None, Handler)                                       \
    X(SetDutFolderName, (F::Name, F::Text), None, Handler)                                         \
    X(SequencerAbort, (F::Name, F::U32), None, Handler)

} // namespace Tollmark::Varnock::Common::Link
