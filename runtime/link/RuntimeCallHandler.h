#pragma once
// What a runtime does for the calls a block makes over its runtime-call
// channel: one virtual method per call. BlockLink decodes each request, calls
// the method on its serving thread and answers with what the method returns;
// an exception thrown by a method becomes the failure answer with its what()
// text, which the block raises as std::runtime_error.
//
// Every method has a default: the Sync/Async twins and the console forms
// with and without colour forward to one another as noted; the replies to a
// block function do nothing (BlockLink hands them to the caller of Execute);
// everything else throws CallNotServed.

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

// The methods of RuntimeCallHandler, one row per call of the call table that
// the handler serves (a test checks both name the same calls):
//
//   X(return type, name, (parameters), (arguments), default, twin)
//
//   default  NotServed: throws CallNotServed; Twin: forwards to `twin` with the
//            same arguments; Ignored: does nothing; Own: written out in
//            RuntimeCallHandler.cpp.
// `block` is the name that the block sends with the call (its instance name).

// clang-format off

#define VARNOCK_HANDLER_STATE_CALLS(X)                                                                                                \
    X(std::string, GetTestProcedureName, (), (), NotServed, )                                                                         \
    X(int, GetGlobalScpiDebugLevel, (), (), NotServed, )                                                                              \
    X(void, SetGlobalScpiDebugLevel, (int level), (level), NotServed, )                                                               \
    X(int, GetGlobalLogLevel, (const std::string& block), (block), NotServed, )                                                       \
    X(void, SetBlockLogLevel, (const std::string& block, int level), (block, level), NotServed, )                                     \
    X(std::string, GetPath, (int kind), (kind), NotServed, )                                                                          \
    X(std::string, GetFirmwareVersion, (const std::string& block), (block), NotServed, )                                              \
    X(void, SetFirmwareVersion, (const std::string& block, const std::string& version), (block, version), NotServed, )                \
    X(void, SequencerAbort, (const std::string& block, int reason), (block, reason), NotServed, )                                     \
    X(void, WaitAll, (const std::string& block), (block), NotServed, )                                                                \
    X(void, SetDutFolderName, (const std::string& block, const std::string& folder), (block, folder), NotServed, )                    \
    X(void, SendSyncSetDutFolderName, (const std::string& block, const std::string& folder), (block, folder), Twin, SetDutFolderName) \
    X(bool, RemoteCopy, (const std::string& block, const std::string& first, const std::string& second, const std::string& third),    \
      (block, first, second, third), NotServed, )

// Console and execution log; the colour form without its colour goes to SendLogConsole.
#define VARNOCK_HANDLER_LOG_CALLS(X)                                                                                           \
    X(void, SendLogExecution, (const std::string& block, const std::string& text), (block, text), NotServed, )                 \
    X(void, SendLogConsole, (const std::string& block, int level, const std::string& text), (block, level, text), NotServed, ) \
    X(void, SendSyncLogConsole, (const std::string& block, int level, const std::string& text), (block, level, text), Twin,    \
      SendLogConsole)                                                                                                          \
    X(void, SendLogConsoleColor, (const std::string& block, int level, int colour, const std::string& text),                   \
      (block, level, colour, text), Own, )                                                                                     \
    X(void, SendSyncLogConsoleColor, (const std::string& block, int level, int colour, const std::string& text),               \
      (block, level, colour, text), Twin, SendLogConsoleColor)

// Results; each Async form forwards to its Sync twin.
#define VARNOCK_HANDLER_RESULT_PARAMETERS \
    const std::string& block, unsigned int kind, const std::string& tag, const std::string& header, const std::string& unit
#define VARNOCK_HANDLER_RESULT_CALLS(X)                                                                                              \
    X(void, SendSyncLogResult, (VARNOCK_HANDLER_RESULT_PARAMETERS, const std::string& value),                                        \
      (block, kind, tag, header, unit, value), NotServed, )                                                                          \
    X(void, SendAsyncLogResult, (VARNOCK_HANDLER_RESULT_PARAMETERS, const std::string& value),                                       \
      (block, kind, tag, header, unit, value), Twin, SendSyncLogResult)                                                              \
    X(void, SendSyncLogResultDouble, (VARNOCK_HANDLER_RESULT_PARAMETERS, unsigned int decimalPlaces, double value),                  \
      (block, kind, tag, header, unit, decimalPlaces, value), NotServed, )                                                           \
    X(void, SendAsyncLogResultDouble, (VARNOCK_HANDLER_RESULT_PARAMETERS, unsigned int decimalPlaces, double value),                 \
      (block, kind, tag, header, unit, decimalPlaces, value), Twin, SendSyncLogResultDouble)                                         \
    X(void, SendSyncLogResultInt, (VARNOCK_HANDLER_RESULT_PARAMETERS, int value), (block, kind, tag, header, unit, value),           \
      NotServed, )                                                                                                                   \
    X(void, SendAsyncLogResultInt, (VARNOCK_HANDLER_RESULT_PARAMETERS, int value), (block, kind, tag, header, unit, value),          \
      Twin, SendSyncLogResultInt)                                                                                                    \
    X(void, SendSyncLogResultByte, (VARNOCK_HANDLER_RESULT_PARAMETERS, std::uint8_t value), (block, kind, tag, header, unit, value), \
      NotServed, )                                                                                                                   \
    X(void, SendAsyncLogResultByte, (VARNOCK_HANDLER_RESULT_PARAMETERS, std::uint8_t value),                                         \
      (block, kind, tag, header, unit, value), Twin, SendSyncLogResultByte)                                                          \
    X(double, SendSyncGetPathLoss, (const std::string& block, const std::string& path, double frequency, double value),              \
      (block, path, frequency, value), NotServed, )

// Messages to other blocks (a reply is a whole record, or nullopt for none),
// and the replies to the block function being served (an empty record: none),
// which BlockLink hands to the caller of Execute.
#define VARNOCK_HANDLER_MESSAGE_CALLS(X)                                                                                              \
    X(std::optional<RecordBytes>, WaitForAsyncReply, (const std::string& block, const std::string& port), (block, port), NotServed, ) \
    X(std::optional<RecordBytes>, WaitForAnyAsyncReply, (const std::string& block), (block), NotServed, )                             \
    X(std::optional<RecordBytes>, SendSyncMsg, (const std::string& block, const std::string& port, const std::string& functionId),    \
      (block, port, functionId), NotServed, )                                                                                         \
    X(std::optional<RecordBytes>, SendSyncMsgData,                                                                                    \
      (const std::string& block, const std::string& port, const std::string& functionId, RecordView record),                          \
      (block, port, functionId, record), NotServed, )                                                                                 \
    X(std::optional<RecordBytes>, SendSyncMsgString,                                                                                  \
      (const std::string& block, const std::string& port, const std::string& functionId, const std::string& text),                    \
      (block, port, functionId, text), NotServed, )                                                                                   \
    X(void, SendAsyncMsg, (const std::string& block, const std::string& port, const std::string& functionId),                         \
      (block, port, functionId), NotServed, )                                                                                         \
    X(void, SendAsyncMsgData, (const std::string& block, const std::string& port, const std::string& functionId, RecordView record),  \
      (block, port, functionId, record), NotServed, )                                                                                 \
    X(void, SendAsyncMsgString,                                                                                                       \
      (const std::string& block, const std::string& port, const std::string& functionId, const std::string& text),                    \
      (block, port, functionId, text), NotServed, )                                                                                   \
    X(void, SendAsyncReplyMsg, (const std::string& block, const std::string& port, const std::string& functionId),                    \
      (block, port, functionId), NotServed, )                                                                                         \
    X(void, SendAsyncReplyMsgData,                                                                                                    \
      (const std::string& block, const std::string& port, const std::string& functionId, RecordView record),                          \
      (block, port, functionId, record), NotServed, )                                                                                 \
    X(void, SendAsyncReplyMsgString,                                                                                                  \
      (const std::string& block, const std::string& port, const std::string& functionId, const std::string& text),                    \
      (block, port, functionId, text), NotServed, )                                                                                   \
    X(void, SendReplyMsg, (const std::string& block, ReplyToken token, const std::string& route, RecordView record),                  \
      (block, token, route, record), Ignored, )                                                                                       \
    X(void, SendReplyMsgData, (const std::string& block, ReplyToken token, const std::string& route, RecordView record),              \
      (block, token, route, record), Ignored, )                                                                                       \
    X(void, SendReplyMsgString, (const std::string& block, ReplyToken token, const std::string& route, const std::string& text),      \
      (block, token, route, text), Ignored, )

#define VARNOCK_HANDLER_TRACE_CALLS(X)                                                                                                    \
    X(int, CreateTrace, (const std::string& name), (name), NotServed, )                                                                   \
    X(void, DeleteTrace, (int trace), (trace), NotServed, )                                                                               \
    X(void, SetTraceUnitLine, (int trace, const std::string& line), (trace, line), NotServed, )                                           \
    X(void, SetTraceHeaderLine, (int trace, const std::string& line), (trace, line), NotServed, )                                         \
    X(void, AddTraceCommentLine, (int trace, const std::string& line), (trace, line), NotServed, )                                        \
    X(void, AddTraceColumnFromStringUnit,                                                                                                 \
      (int trace, const std::string& values, char separator, const std::string& name, const std::string& unit, int column),               \
      (trace, values, separator, name, unit, column), NotServed, )                                                                        \
    X(void, SendAsyncLogTrace, (const std::string& block, const std::string& tag, int trace, std::uint8_t kind, const std::string& text), \
      (block, tag, trace, kind, text), NotServed, )

#define VARNOCK_HANDLER_TIMER_CALLS(X)                                 \
    X(int, CreateTimer, (), (), NotServed, )                           \
    X(int, CreateTimerManual, (int timer), (timer), NotServed, )       \
    X(void, DeleteTimer, (int timer), (timer), NotServed, )            \
    X(void, DeleteTimerManual, (int timer), (timer), NotServed, )      \
    X(void, StartTimer, (int timer), (timer), NotServed, )             \
    X(void, StartTimerManual, (int timer), (timer), NotServed, )       \
    X(void, StopTimer, (int timer), (timer), NotServed, )              \
    X(void, StopTimerManual, (int timer), (timer), NotServed, )        \
    X(double, GetElapsedTime, (int timer), (timer), NotServed, )       \
    X(double, GetElapsedTimeManual, (int timer), (timer), NotServed, ) \
    X(double, GetElapsedTimeMs, (int timer), (timer), NotServed, )     \
    X(double, GetElapsedTimeMsManual, (int timer), (timer), NotServed, )

// Touchstone readers
#define VARNOCK_HANDLER_SNP_CALLS(X)                                                                                           \
    X(int, SnpCreateReader, (), (), NotServed, )                                                                               \
    X(void, SnpDeleteSnpReader, (int reader), (reader), NotServed, )                                                           \
    X(int, SnpReadFile, (int reader, const std::string& path), (reader, path), NotServed, )                                    \
    X(double, SnpGetAbsValue, (int reader, const std::string& parameter, double frequency, int portOut, int portIn),           \
      (reader, parameter, frequency, portOut, portIn), NotServed, )                                                            \
    X(double, SnpGetPhase, (int reader, const std::string& parameter, double frequency, int portOut, int portIn),              \
      (reader, parameter, frequency, portOut, portIn), NotServed, )                                                            \
    X(ComplexValue, SnpGetComplexValue, (int reader, const std::string& parameter, double frequency, int portOut, int portIn), \
      (reader, parameter, frequency, portOut, portIn), NotServed, )

// Device parameters; the ...1 forms answer the dirty flag beside the value.
#define VARNOCK_HANDLER_DEVICE_PARAM_CALLS(X)                                                                                  \
    X(bool, GetForceCommand, (const std::string& block), (block), NotServed, )                                                 \
    X(void, SetForceCommand, (const std::string& block, bool force), (block, force), NotServed, )                              \
    X(void, SetDirtyAllParameters, (int conn), (conn), NotServed, )                                                            \
    X(void, SetDeviceParamDouble, (int conn, const std::string& name, double value), (conn, name, value), NotServed, )         \
    X(void, SetDeviceParamInt, (int conn, const std::string& name, int value), (conn, name, value), NotServed, )               \
    X(void, SetDeviceParamBool, (int conn, const std::string& name, bool value), (conn, name, value), NotServed, )             \
    X(void, SetDeviceParamChar, (int conn, const std::string& name, char value), (conn, name, value), NotServed, )             \
    X(void, SetDeviceParamByte, (int conn, const std::string& name, std::uint8_t value), (conn, name, value), NotServed, )     \
    X(void, SetDeviceParamCharPtr, (int conn, const std::string& name, std::uint64_t lengthWithNul, const std::string& value), \
      (conn, name, lengthWithNul, value), NotServed, )                                                                         \
    X(void, SetDeviceParamDirtyFlag, (int conn, const std::string& name, bool dirty), (conn, name, dirty), NotServed, )        \
    X(double, GetDeviceParamDouble, (int conn, const std::string& name), (conn, name), NotServed, )                            \
    X(int, GetDeviceParamInt, (int conn, const std::string& name), (conn, name), NotServed, )                                  \
    X(bool, GetDeviceParamBool, (int conn, const std::string& name), (conn, name), NotServed, )                                \
    X(char, GetDeviceParamChar, (int conn, const std::string& name), (conn, name), NotServed, )                                \
    X(std::uint8_t, GetDeviceParamByte, (int conn, const std::string& name), (conn, name), NotServed, )                        \
    X(std::string, GetDeviceParamCharPtr, (int conn, const std::string& name), (conn, name), NotServed, )                      \
    X(bool, GetDeviceParamDirtyFlag, (int conn, const std::string& name), (conn, name), NotServed, )                           \
    X(Flagged<double>, GetDeviceParamDouble1, (int conn, const std::string& name), (conn, name), NotServed, )                  \
    X(Flagged<int>, GetDeviceParamInt1, (int conn, const std::string& name), (conn, name), NotServed, )                        \
    X(Flagged<bool>, GetDeviceParamBool1, (int conn, const std::string& name), (conn, name), NotServed, )                      \
    X(Flagged<char>, GetDeviceParamChar1, (int conn, const std::string& name), (conn, name), NotServed, )                      \
    X(Flagged<std::uint8_t>, GetDeviceParamByte1, (int conn, const std::string& name), (conn, name), NotServed, )              \
    X(Flagged<std::string>, GetDeviceParamCharPtr1, (int conn, const std::string& name), (conn, name), NotServed, )

// VISA sessions. VisaReadConnBinary's text holds the bytes read. VisaWriteConn's
// declaredLength is the length the block passed (-1: data is a text); its data
// and VisaWriteAndWaitTillDone's command are views into the request message,
// so that a file sent as one command is not copied.
#define VARNOCK_HANDLER_VISA_CALLS(X)                                                                                                 \
    X(VisaOpened, VisaOpenConn, (const std::string& resource, const std::string& block, int timeoutMs), (resource, block, timeoutMs), \
      NotServed, )                                                                                                                    \
    X(int, VisaCloseConn, (int conn), (conn), NotServed, )                                                                            \
    X(VisaText, VisaQueryConn, (int conn, const std::string& command, int mode), (conn, command, mode), NotServed, )                  \
    X(VisaText, VisaReadConn, (int conn, int mode), (conn, mode), NotServed, )                                                        \
    X(VisaText, VisaReadConnBinary, (int conn, int length), (conn, length), NotServed, )                                              \
    X(int, VisaWriteConn, (int conn, int declaredLength, std::string_view data), (conn, declaredLength, data), NotServed, )           \
    X(int, VisaWriteAndWaitTillDone, (int conn, std::string_view command, int timeoutMs, bool flag),                                  \
      (conn, command, timeoutMs, flag), NotServed, )                                                                                  \
    X(int, VisaGetStatus, (int conn), (conn), NotServed, )                                                                            \
    X(void, VisaResetStatus, (int conn), (conn), NotServed, )                                                                         \
    X(bool, VisaCheckOption, (int conn, const std::string& option), (conn, option), NotServed, )                                      \
    X(std::string, VisaGetSavedErrors, (int conn, int mode), (conn, mode), NotServed, )                                               \
    X(int, VisaSaveErrorQueue, (int conn), (conn), NotServed, )                                                                       \
    X(std::string, VisaGetResource, (int conn), (conn), NotServed, )                                                                  \
    X(int, VisaConnSetAttr, (int conn, std::uint32_t attribute, std::uint64_t value), (conn, attribute, value), NotServed, )          \
    X(VisaAttribute, VisaConnGetAttr, (int conn, std::uint32_t attribute), (conn, attribute), NotServed, )                            \
    X(int, VisaGetSession, (int conn), (conn), NotServed, )                                                                           \
    X(int, VisaGetBufferSize, (int conn), (conn), NotServed, )                                                                        \
    X(std::string, VisaGetBuffer, (int conn, int size), (conn, size), NotServed, )

// Every row of the lists above.
#define VARNOCK_HANDLER_CALLS(X)          \
    VARNOCK_HANDLER_STATE_CALLS(X)        \
    VARNOCK_HANDLER_LOG_CALLS(X)          \
    VARNOCK_HANDLER_RESULT_CALLS(X)       \
    VARNOCK_HANDLER_MESSAGE_CALLS(X)      \
    VARNOCK_HANDLER_TRACE_CALLS(X)        \
    VARNOCK_HANDLER_TIMER_CALLS(X)        \
    VARNOCK_HANDLER_SNP_CALLS(X)          \
    VARNOCK_HANDLER_DEVICE_PARAM_CALLS(X) \
    VARNOCK_HANDLER_VISA_CALLS(X)

// clang-format on

class RuntimeCallHandler
{
public:
    virtual ~RuntimeCallHandler() = default;

#define VARNOCK_HANDLER_METHOD(ret, name, parameters, ...) virtual ret name parameters;
    VARNOCK_HANDLER_CALLS(VARNOCK_HANDLER_METHOD)
#undef VARNOCK_HANDLER_METHOD
};

} // namespace Tollmark::Varnock::Runtime::Link
