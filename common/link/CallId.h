#pragma once
// Numbering of the runtime calls shared by the block and the runtime. The
// list is the whole numbering of the protocol, including ids that the block
// never sends; CallTable.h says which ones it sends and how.

#include <cstdint>
#include <string_view>

namespace Tollmark::Varnock::Common::Link
{

// X(name, id) for every assigned id (1, 85, 128, 129 and 130 are unassigned).
#define VARNOCK_RUNTIME_CALL_IDS(X)                                                                \
    X(StopThreadRunner, 0)                                                                         \
    X(FreeMessageRuntime, 2)                                                                       \
    X(StopTimerManual, 3)                                                                          \
    X(SendAsyncReplyMsgData, 4)                                                                    \
    X(SendSyncGetPathLoss, 5)                                                                      \
    X(SetRepetitionNumber, 6)                                                                      \
    X(CreateUserBlockCpp, 7)                                                                       \
    X(AddTraceCommentLine, 8)                                                                      \
    X(GetSweepId, 9)                                                                               \
    X(GetTestStepId, 10)                                                                           \
    X(SendSyncMsgString, 11)                                                                       \
    X(SendSyncMsgData, 12)                                                                         \
    X(SendSyncMsg, 13)                                                                             \
    X(SendAsyncMsg, 14)                                                                            \
    X(SendAsyncLogTrace, 15)                                                                       \
    X(SendAsyncMsgData, 16)                                                                        \
    X(SendSyncLogResultDouble, 17)                                                                 \
    X(GetElapsedTimeMsManual, 18)                                                                  \
    X(GetGlobalScpiDebugLevel, 19)                                                                 \
    X(GetScpiDebugLevel, 20)                                                                       \
    X(SendSyncSetDutFolderName, 21)                                                                \
    X(SendAsyncMsgString, 22)                                                                      \
    X(GetElapsedTime, 23)                                                                          \
    X(CreateTimerManual, 24)                                                                       \
    X(SendAsyncReplyMsg, 25)                                                                       \
    X(SendAsyncReplyMsgString, 26)                                                                 \
    X(AddTraceColumnFromString, 27)                                                                \
    X(SendReplyMsgData, 28)                                                                        \
    X(SendReplyMsg, 29)                                                                            \
    X(SendReplyMsgString, 30)                                                                      \
    X(SendLogConsoleColor, 31)                                                                     \
    X(WaitForAnyAsyncReply, 32)                                                                    \
    X(WaitForAsyncReply, 33)                                                                       \
    X(WaitAll, 34)                                                                                 \
    X(DeleteTrace, 35)                                                                             \
    X(SendLogExecution, 36)                                                                        \
    X(SendLogConsole, 37)                                                                          \
    X(StopTimer, 38)                                                                               \
    X(SendSyncLogConsoleColor, 39)                                                                 \
    X(GetBlockTypeName, 40)                                                                        \
    X(SendSyncLogResult, 41)                                                                       \
    X(SendSyncLogConsole, 42)                                                                      \
    X(SetDeviceParamByte, 43)                                                                      \
    X(VisaSaveErrorQueue, 44)                                                                      \
    X(GetGlobalLogLevel, 45)                                                                       \
    X(SendAsyncLogResult, 46)                                                                      \
    X(SendSyncLogResultByte, 47)                                                                   \
    X(SendAsyncLogResultDouble, 48)                                                                \
    X(GetTestStepNumber, 49)                                                                       \
    X(SendSyncLogResultInt, 50)                                                                    \
    X(SendAsyncLogResultInt, 51)                                                                   \
    X(SnpReadFile, 52)                                                                             \
    X(SendAsyncLogResultByte, 53)                                                                  \
    X(BlockException, 54)                                                                          \
    X(GetTestProcedureName, 55)                                                                    \
    X(GetBlockName, 56)                                                                            \
    X(GetRepetitionNumber, 57)                                                                     \
    X(GetDeviceParamChar, 58)                                                                      \
    X(GetLayerLevel, 59)                                                                           \
    X(GetForceCommand, 60)                                                                         \
    X(SetForceCommand, 61)                                                                         \
    X(VisaGetResource, 62)                                                                         \
    X(GetBlockLogLevel, 63)                                                                        \
    X(SetTraceUnitLine, 64)                                                                        \
    X(SetBlockLogLevel, 65)                                                                        \
    X(StartTimerManual, 66)                                                                        \
    X(SetGlobalScpiDebugLevel, 67)                                                                 \
    X(GetElapsedTimeManual, 68)                                                                    \
    X(CreateTimer, 69)                                                                             \
    X(DeleteTimerManual, 70)                                                                       \
    X(DeleteAllTimers, 71)                                                                         \
    X(GetElapsedTimeMs, 72)                                                                        \
    X(CreateTrace, 73)                                                                             \
    X(StartTimer, 74)                                                                              \
    X(DeleteTimer, 75)                                                                             \
    X(SetTraceHeaderLine, 76)                                                                      \
    X(AddTraceColumnFromStringUnit, 77)                                                            \
    X(GetEmulationMode, 78)                                                                        \
    X(VisaOpenConn, 79)                                                                            \
    X(VisaCloseConn, 80)                                                                           \
    X(VisaQueryConn, 81)                                                                           \
    X(VisaGetBufferSizeBinary, 82)                                                                 \
    X(VisaGetBufferBinary, 83)                                                                     \
    X(VisaReadConnBinary, 84)                                                                      \
    X(VisaReadConn, 86)                                                                            \
    X(VisaWriteConn, 87)                                                                           \
    X(VisaGetBufferSize, 88)                                                                       \
    X(VisaGetBuffer, 89)                                                                           \
    X(VisaWriteAndWaitTillDone, 90)                                                                \
    X(VisaGetStatus, 91)                                                                           \
    X(VisaResetStatus, 92)                                                                         \
    X(VisaCheckOption, 93)                                                                         \
    X(SetDeviceParamCharPtr, 94)                                                                   \
    X(VisaGetSavedErrors, 95)                                                                      \
    X(SnpDeleteSnpReader, 96)                                                                      \
    X(VisaConnSetAttr, 97)                                                                         \
    X(VisaConnGetAttr, 98)                                                                         \
    X(VisaGetSession, 99)                                                                          \
    X(SnpCreateReader, 100)                                                                        \
    X(SnpGetComplexValue, 101)                                                                     \
    X(SnpGetAbsValue, 102)                                                                         \
    X(SnpGetPhase, 103)                                                                            \
    X(RemoteCopy, 104)                                                                             \
    X(GetPath, 105)                                                                                \
    X(SetDeviceParamInt, 106)                                                                      \
    X(WaitDebug, 107)                                                                              \
    X(WaitDebugOnce, 108)                                                                          \
    X(Snprintf, 109)                                                                               \
    X(Vsnprintf, 110)                                                                              \
    X(SetDeviceParamDouble, 111)                                                                   \
    X(SetDeviceParamBool, 112)                                                                     \
    X(SetDeviceParamChar, 113)                                                                     \
    X(GetDeviceParamDouble, 114)                                                                   \
    X(GetDeviceParamBool, 115)                                                                     \
    X(GetDeviceParamCharPtr, 116)                                                                  \
    X(GetDeviceParamInt, 117)                                                                      \
    X(GetDeviceParamByte, 118)                                                                     \
    X(GetDeviceParamDouble1, 119)                                                                  \
    X(GetDeviceParamBool1, 120)                                                                    \
    X(GetDeviceParamCharPtr1, 121)                                                                 \
    X(GetDeviceParamInt1, 122)                                                                     \
    X(GetDeviceParamChar1, 123)                                                                    \
    X(GetDeviceParamByte1, 124)                                                                    \
    X(GetDeviceParamDirtyFlag, 125)                                                                \
    X(SetDeviceParamDirtyFlag, 126)                                                                \
    X(SetDirtyAllParameters, 127)                                                                  \
    X(GetFirmwareVersion, 131)                                                                     \
    X(SetFirmwareVersion, 132)                                                                     \
    X(SetDutFolderName, 133)                                                                       \
    X(SequencerAbort, 134)

enum class CallId : std::uint32_t
{
#define VARNOCK_CALL_ENUM(name, id) name = id,
    VARNOCK_RUNTIME_CALL_IDS(VARNOCK_CALL_ENUM)
#undef VARNOCK_CALL_ENUM
};

// Name of an assigned id, empty for an unassigned one.
std::string_view CallName(std::uint32_t id);
inline std::string_view CallName(CallId id)
{
    return CallName(static_cast<std::uint32_t>(id));
}

// Number of assigned ids (130).
std::size_t AssignedCallIdCount();

} // namespace Tollmark::Varnock::Common::Link
