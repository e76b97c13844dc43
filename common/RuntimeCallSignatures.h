#pragma once
// The runtime calls a block makes, one row per operation of the runtime
// wrapper interfaces, in their declaration order (the order is the layout of
// their virtual tables, so a new row goes at the end of its list). The
// interfaces, BlockBase and the wrappers expand these rows into their
// declarations and into every body that follows a common pattern; a body
// marked Own is written by hand beside its class.
//
//   X(return type, name, (parameters), (arguments), block, fake, wire, call, (fields))
//
//   block  Fwd: BlockBase forwards it to its wrapper under the runtime lock;
//          Own: BlockBase serves it itself; No: not an operation of a block.
//   fake   Rec: the tests' FakeRuntimeWrapper records it and answers the
//          scripted result of its return type; Own: written out there.
//   wire   Call: RuntimeWrapperComChannel sends `call` (a CallId and a row of
//          CallTable.h) with `fields` and returns its answer as the return
//          type; Own: written by hand in ComChannelRuntimeCalls.cpp.
//   fields Expressions in the scope of RuntimeWrapperComChannel
//          (ComChannelRuntimeCalls.cpp: S() texts, U() u32, U8() bytes, B() flags).
//
// The console and execution log come in pairs, a printf form and a text form:
//
//   X(name, (printf parameters), format index, first argument index,
//     (text parameters), (text arguments), call, (fields))
//
// The printf forms are formatted once (FormattingRuntimeWrapper, BlockBase)
// and passed on as their text forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// clang-format off

// IRuntimeWrapper's own operations, which IBlockDefinitionBase offers a block too.
#define VARNOCK_RUNTIME_STATE_CALLS(X)                                                                                                  \
    X(std::string, GetTestProcedureName, (), (), Fwd, Rec, Call, GetTestProcedureName, ())                                              \
    X(int, GetGlobalScpiDebugLevel, (), (), Fwd, Own, Call, GetGlobalScpiDebugLevel, ())                                                \
    X(void, SetGlobalScpiDebugLevel, (int level), (level), Fwd, Own, Call, SetGlobalScpiDebugLevel, (U(level)))                         \
    X(int, GetGlobalLogLevel, (), (), Fwd, Rec, Call, GetGlobalLogLevel, (S(blockName)))                                                \
    X(void, SetBlockLogLevel, (int level), (level), Fwd, Rec, Call, SetBlockLogLevel, (S(blockName), U(level)))                         \
    X(std::string, GetPath, (int kind), (kind), Fwd, Own, Call, GetPath, (U(kind)))                                                     \
    X(std::string, GetFirmwareVersion, (), (), Fwd, Own, Call, GetFirmwareVersion, (S(blockName)))                                      \
    X(void, SetFirmwareVersion, (std::string version), (version), Fwd, Own, Call, SetFirmwareVersion, (S(blockName), S(version)))       \
    X(void, SequencerAbort, (int reason), (reason), Fwd, Rec, Call, SequencerAbort, (S(blockName), U(reason)))                          \
    X(void, WaitAll, (), (), Fwd, Rec, Call, WaitAll, (S(blockName)))                                                                   \
    X(void, WaitDebug, (), (), Fwd, Rec, Own, , ())                                                                                     \
    X(void, WaitDebugOnce, (), (), Fwd, Rec, Own, , ())                                                                                 \
    X(void, SetDutFolderName, (const std::string& folderName), (folderName), Fwd, Rec, Call, SetDutFolderName,                          \
      (S(blockName), S(folderName)))                                                                                                    \
    X(bool, RemoteCopy, (const char* first, const char* second, const char* third), (first, second, third), Fwd, Own, Call, RemoteCopy, \
      (S(blockName), S(first), S(second), S(third)))

// ISending: the console and execution log (BlockBase filters them by level itself).
#define VARNOCK_CONSOLE_CALLS(X)                                                                                                \
    X(SendLogExecution, (const char* format, ...), 2, 3, (const std::string& text), (text), SendLogExecution,                   \
      (S(blockName), S(text)))                                                                                                  \
    X(SendLogConsole, (int level, int colour, const char* format, ...), 4, 5, (int level, int colour, const std::string& text), \
      (level, colour, text), SendLogConsoleColor, (S(blockName), U(level), U(colour), S(text)))                                 \
    X(SendLogConsole, (int level, const char* format, ...), 3, 4, (int level, const std::string& text), (level, text),          \
      SendLogConsole, (S(blockName), U(level), S(text)))                                                                        \
    X(SendSyncLogConsole, (int level, int colour, const char* format, ...), 4, 5,                                               \
      (int level, int colour, const std::string& text), (level, colour, text), SendSyncLogConsoleColor,                         \
      (S(blockName), U(level), U(colour), S(text)))                                                                             \
    X(SendSyncLogConsole, (int level, const char* format, ...), 3, 4, (int level, const std::string& text), (level, text),      \
      SendSyncLogConsole, (S(blockName), U(level), S(text)))

// The result fields after the block's name: kind, the result tag of the call being served, header, unit.
#define VARNOCK_WIRE_RESULT_FIELDS U(resultKind), S(block->GetResultTag()), S(resultHeader), S(resultUnit)

// ISending after the log: results, path loss, messages to other blocks, replies.
#define VARNOCK_SENDING_CALLS(X)                                                                                                                 \
    X(void, SendSyncLogResult, (unsigned int resultKind, const char* resultHeader, const char* resultUnit, const char* value),                   \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call, SendSyncLogResult, (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, S(value)))    \
    X(void, SendAsyncLogResult, (unsigned int resultKind, const char* resultHeader, const char* resultUnit, const char* value),                  \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call, SendAsyncLogResult, (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, S(value)))   \
    X(void, SendSyncLogResultDouble,                                                                                                             \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit, unsigned int decimalPlaces, double value),                     \
      (resultKind, resultHeader, resultUnit, decimalPlaces, value), Fwd, Rec, Call, SendSyncLogResultDouble,                                     \
      (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, U(decimalPlaces), value))                                                                       \
    X(void, SendAsyncLogResultDouble,                                                                                                            \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit, unsigned int decimalPlaces, double value),                     \
      (resultKind, resultHeader, resultUnit, decimalPlaces, value), Fwd, Rec, Call, SendAsyncLogResultDouble,                                    \
      (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, U(decimalPlaces), value))                                                                       \
    X(void, SendSyncLogResultInt, (unsigned int resultKind, const char* resultHeader, const char* resultUnit, int value),                        \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call, SendSyncLogResultInt, (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, U(value))) \
    X(void, SendAsyncLogResultInt, (unsigned int resultKind, const char* resultHeader, const char* resultUnit, int value),                       \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call, SendAsyncLogResultInt,                                                      \
      (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, U(value)))                                                                                      \
    X(void, SendSyncLogResultByte,                                                                                                               \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit, unsigned char value),                                          \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call, SendSyncLogResultByte,                                                      \
      (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, U8(value)))                                                                                     \
    X(void, SendAsyncLogResultByte,                                                                                                              \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit, unsigned char value),                                          \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call, SendAsyncLogResultByte,                                                     \
      (S(blockName), VARNOCK_WIRE_RESULT_FIELDS, U8(value)))                                                                                     \
    X(double, SendSyncGetPathLoss, (const char* path, double frequency, double value), (path, frequency, value), Fwd, Own, Call,                 \
      SendSyncGetPathLoss, (S(blockName), S(path), frequency, value))                                                                            \
    X(double, SendSyncGetPathLoss, (const std::string& path, double frequency, double value), (path, frequency, value), Fwd, Own, Call,          \
      SendSyncGetPathLoss, (S(blockName), S(path.c_str()), frequency, value))                                                                    \
    X(void*, WaitForAsyncReply, (const std::string& port), (port), Fwd, Own, Call, WaitForAsyncReply, (S(blockName), S(port)))                   \
    X(void*, WaitForAnyAsyncReply, (), (), Fwd, Own, Call, WaitForAnyAsyncReply, (S(blockName)))                                                 \
    X(void*, SendSyncMsg, (std::string port, std::string functionId), (port, functionId), Fwd, Own, Call, SendSyncMsg,                           \
      (S(blockName), S(port), S(functionId)))                                                                                                    \
    X(void*, SendSyncMsgData, (std::string port, std::string functionId, void* record), (port, functionId, record), Fwd, Own, Call,              \
      SendSyncMsgData, (S(blockName), S(port), S(functionId), RecordBytes(record, "SendSyncMsgData")))                                           \
    X(void*, SendSyncMsgString, (std::string port, std::string functionId, std::string text), (port, functionId, text), Fwd, Own, Call,          \
      SendSyncMsgString, (S(blockName), S(port), S(functionId), S(text)))                                                                        \
    X(void, SendSyncSetDutFolderName, (const char* folderName), (folderName), Fwd, Rec, Call, SendSyncSetDutFolderName,                          \
      (S(blockName), S(folderName)))                                                                                                             \
    X(void, SendAsyncMsg, (std::string port, std::string functionId), (port, functionId), Fwd, Rec, Call, SendAsyncMsg,                          \
      (S(blockName), S(port), S(functionId)))                                                                                                    \
    X(void, SendAsyncMsgData, (std::string port, std::string functionId, void* record), (port, functionId, record), Fwd, Own, Call,              \
      SendAsyncMsgData, (S(blockName), S(port), S(functionId), RecordBytes(record, "SendAsyncMsgData")))                                         \
    X(void, SendAsyncMsgString, (std::string port, std::string functionId, std::string text), (port, functionId, text), Fwd, Rec, Call,          \
      SendAsyncMsgString, (S(blockName), S(port), S(functionId), S(text)))                                                                       \
    X(void, SendAsyncReplyMsg, (std::string port, std::string functionId), (port, functionId), Fwd, Rec, Call, SendAsyncReplyMsg,                \
      (S(blockName), S(port), S(functionId)))                                                                                                    \
    X(void, SendAsyncReplyMsgData, (std::string port, std::string functionId, void* record), (port, functionId, record), Fwd, Own, Call,         \
      SendAsyncReplyMsgData, (S(blockName), S(port), S(functionId), RecordBytes(record, "SendAsyncReplyMsgData")))                               \
    X(void, SendAsyncReplyMsgString, (std::string port, std::string functionId, std::string text), (port, functionId, text), Fwd, Rec,           \
      Call, SendAsyncReplyMsgString, (S(blockName), S(port), S(functionId), S(text)))                                                            \
    X(void, SendReplyMsg, (void*& replyHandle, std::string replyRoute, void* record), (replyHandle, replyRoute, record), Fwd, Own, Call,         \
      SendReplyMsg, (S(blockName), TokenBytes(replyHandle), S(replyRoute), OptionalRecordBytes(record, "SendReplyMsg")))                         \
    X(void, SendReplyMsgData, (void*& replyHandle, std::string replyRoute, void* record), (replyHandle, replyRoute, record), Fwd, Own,           \
      Call, SendReplyMsgData,                                                                                                                    \
      (S(blockName), TokenBytes(replyHandle), S(replyRoute), OptionalRecordBytes(record, "SendReplyMsgData")))                                   \
    X(void, SendReplyMsgString, (void*& replyHandle, std::string replyRoute, std::string text), (replyHandle, replyRoute, text),                 \
      Fwd, Own, Call, SendReplyMsgString, (S(blockName), TokenBytes(replyHandle), S(replyRoute), S(text)))                                       \
    X(void, FreeMessageRuntime, (void* record), (record), Fwd, Own, Own, , ())

// ITrace. The column forms all go as AddTraceColumnFromStringUnit.
#define VARNOCK_TRACE_CALLS(X)                                                                                                 \
    X(int, CreateTrace, (const std::string& name), (name), Fwd, Own, Call, CreateTrace, (S(name)))                             \
    X(void, DeleteTrace, (int traceId), (traceId), Fwd, Rec, Call, DeleteTrace, (U(traceId)))                                  \
    X(void, SetTraceUnitLine, (int traceId, const std::string& line), (traceId, line), Fwd, Rec, Call, SetTraceUnitLine,       \
      (U(traceId), S(line)))                                                                                                   \
    X(void, SetTraceHeaderLine, (int traceId, const std::string& line), (traceId, line), Fwd, Rec, Call, SetTraceHeaderLine,   \
      (U(traceId), S(line)))                                                                                                   \
    X(void, AddTraceCommentLine, (int traceId, const std::string& line), (traceId, line), Fwd, Rec, Call, AddTraceCommentLine, \
      (U(traceId), S(line)))                                                                                                   \
    X(void, AddTraceColumnFromVector,                                                                                          \
      (int traceId, const std::vector<std::string>& values, const std::string& name, const std::string& unit, int column),     \
      (traceId, values, name, unit, column), Fwd, Rec, Call, AddTraceColumnFromStringUnit,                                     \
      (U(traceId), S(JoinWithSemicolons(values).c_str()), U8(';'), S(name.c_str()), S(unit.c_str()), U(column)))               \
    X(void, AddTraceColumnFromVector, (int traceId, const std::vector<std::string>& values, const std::string& name),          \
      (traceId, values, name), Fwd, Rec, Call, AddTraceColumnFromStringUnit,                                                   \
      (U(traceId), S(JoinWithSemicolons(values).c_str()), U8(';'), S(name.c_str()), S(""), U(0)))                              \
    X(void, AddTraceColumnFromString,                                                                                          \
      (int traceId, const std::string& values, char separator, const std::string& name, const std::string& unit),              \
      (traceId, values, separator, name, unit), Fwd, Rec, Call, AddTraceColumnFromStringUnit,                                  \
      (U(traceId), S(values.c_str()), U8(separator), S(name.c_str()), S(unit.c_str()), U(0)))                                  \
    X(void, AddTraceColumnFromString, (int traceId, const std::string& values, char separator, const std::string& name),       \
      (traceId, values, separator, name), Fwd, Rec, Call, AddTraceColumnFromStringUnit,                                        \
      (U(traceId), S(values.c_str()), U8(separator), S(name.c_str()), S(""), U(0)))                                            \
    X(void, AddTraceColumnFromStringUnit,                                                                                      \
      (int traceId, const char* values, char separator, const char* name, const char* unit, int column),                       \
      (traceId, values, separator, name, unit, column), Fwd, Rec, Call, AddTraceColumnFromStringUnit,                          \
      (U(traceId), S(values), U8(separator), S(name), S(unit), U(column)))                                                     \
    X(void, SendAsyncLogTrace, (int traceId, unsigned char kind, std::string text), (traceId, kind, text), Fwd, Rec, Call,     \
      SendAsyncLogTrace, (S(blockName), S(block->GetResultTag()), U(traceId), U8(kind), S(text)))

// ITimer: the odd rows are block-local timers, the ...Manual rows the runtime's.
#define VARNOCK_TIMER_CALLS(X)                                                                     \
    X(int, CreateTimer, (), (), Own, Own, Call, CreateTimer, ())                                   \
    X(int, CreateTimerManual, (int timer), (timer), Fwd, Own, Call, CreateTimerManual, (U(timer))) \
    X(void, DeleteTimer, (int id), (id), Own, Rec, Call, DeleteTimer, (U(id)))                     \
    X(void, DeleteTimerManual, (int id), (id), Fwd, Rec, Call, DeleteTimerManual, (U(id)))         \
    X(void, StartTimer, (int id), (id), Own, Rec, Call, StartTimer, (U(id)))                       \
    X(void, StartTimerManual, (int id), (id), Fwd, Rec, Call, StartTimerManual, (U(id)))           \
    X(void, StopTimer, (int id), (id), Own, Rec, Call, StopTimer, (U(id)))                         \
    X(void, StopTimerManual, (int id), (id), Fwd, Rec, Call, StopTimerManual, (U(id)))             \
    X(double, GetElapsedTime, (int id), (id), Own, Rec, Call, GetElapsedTime, (U(id)))             \
    X(double, GetElapsedTimeManual, (int id), (id), Fwd, Rec, Call, GetElapsedTimeManual, (U(id))) \
    X(double, GetElapsedTimeMs, (int id), (id), Own, Rec, Call, GetElapsedTimeMs, (U(id)))         \
    X(double, GetElapsedTimeMsManual, (int id), (id), Fwd, Rec, Call, GetElapsedTimeMsManual, (U(id)))

// ISnp
#define VARNOCK_SNP_CALLS(X)                                                                                           \
    X(int, SnpCreateReader, (), (), Fwd, Own, Call, SnpCreateReader, ())                                               \
    X(void, SnpDeleteSnpReader, (int reader), (reader), Fwd, Rec, Own, , ())                                           \
    X(double, SnpGetAbsValue, (int reader, const char* parameter, double frequency, int portOut, int portIn),          \
      (reader, parameter, frequency, portOut, portIn), Fwd, Rec, Call, SnpGetAbsValue,                                 \
      (U(reader), S(parameter), frequency, U(portOut), U(portIn)))                                                     \
    X(void, SnpGetComplexValue,                                                                                        \
      (int reader, const char* parameter, double frequency, int portOut, int portIn, double& real, double& imaginary), \
      (reader, parameter, frequency, portOut, portIn, real, imaginary), Fwd, Own, Own, , ())                           \
    X(double, SnpGetPhase, (int reader, const char* parameter, double frequency, int portOut, int portIn),             \
      (reader, parameter, frequency, portOut, portIn), Fwd, Rec, Call, SnpGetPhase,                                    \
      (U(reader), S(parameter), frequency, U(portOut), U(portIn)))                                                     \
    X(int, SnpReadFile, (int reader, const char* path), (reader, path), Fwd, Rec, Call, SnpReadFile, (U(reader), S(path)))

// IDeviceParam. The forms with a flag answer the parameter's dirty flag in it.
#define VARNOCK_DEVICE_PARAM_CALLS(X)                                                                                                     \
    X(bool, GetForceCommand, (), (), Fwd, Own, Call, GetForceCommand, (S(blockName)))                                                     \
    X(void, SetForceCommand, (bool force), (force), Fwd, Own, Call, SetForceCommand, (S(blockName), B(force)))                            \
    X(void, SetDirtyAllParameters, (int conn), (conn), Fwd, Own, Call, SetDirtyAllParameters, (U(conn)))                                  \
    X(void, SetDeviceParamDouble, (int conn, const char* name, double value), (conn, name, value), Fwd, Own, Call, SetDeviceParamDouble,  \
      (U(conn), S(name), value))                                                                                                          \
    X(void, SetDeviceParamBool, (int conn, const char* name, bool value), (conn, name, value), Fwd, Own, Call, SetDeviceParamBool,        \
      (U(conn), S(name), B(value)))                                                                                                       \
    X(void, SetDeviceParamCharPtr, (int conn, const char* name, std::size_t lengthWithNul, std::string value),                            \
      (conn, name, lengthWithNul, value), Fwd, Own, Call, SetDeviceParamCharPtr,                                                          \
      (U(conn), S(name), static_cast<std::uint64_t>(lengthWithNul), S(value)))                                                            \
    X(void, SetDeviceParamInt, (int conn, const char* name, int value), (conn, name, value), Fwd, Own, Call, SetDeviceParamInt,           \
      (U(conn), S(name), U(value)))                                                                                                       \
    X(void, SetDeviceParamChar, (int conn, const char* name, char value), (conn, name, value), Fwd, Own, Call, SetDeviceParamChar,        \
      (U(conn), S(name), U8(value)))                                                                                                      \
    X(void, SetDeviceParamByte, (int conn, const char* name, unsigned char value), (conn, name, value), Fwd, Own, Call,                   \
      SetDeviceParamByte, (U(conn), S(name), U8(value)))                                                                                  \
    X(double, GetDeviceParamDouble, (int conn, const char* name), (conn, name), Fwd, Own, Call, GetDeviceParamDouble, (U(conn), S(name))) \
    X(double, GetDeviceParamDouble, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, Own, Own, , ())                    \
    X(bool, GetDeviceParamBool, (int conn, const char* name), (conn, name), Fwd, Own, Call, GetDeviceParamBool, (U(conn), S(name)))       \
    X(bool, GetDeviceParamBool, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, Own, Own, , ())                        \
    X(void, GetDeviceParamCharPtr, (int conn, const char* name, char* buffer), (conn, name, buffer), Fwd, Own, Own, , ())                 \
    X(void, GetDeviceParamCharPtr, (int conn, const char* name, bool& flag, char* buffer), (conn, name, flag, buffer), Fwd, Own, Own, ,   \
      ())                                                                                                                                 \
    X(int, GetDeviceParamInt, (int conn, const char* name), (conn, name), Fwd, Own, Call, GetDeviceParamInt, (U(conn), S(name)))          \
    X(int, GetDeviceParamInt, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, Own, Own, , ())                          \
    X(char, GetDeviceParamChar, (int conn, const char* name), (conn, name), Fwd, Own, Call, GetDeviceParamChar, (U(conn), S(name)))       \
    X(char, GetDeviceParamChar, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, Own, Own, , ())                        \
    X(unsigned char, GetDeviceParamByte, (int conn, const char* name), (conn, name), Fwd, Own, Call, GetDeviceParamByte,                  \
      (U(conn), S(name)))                                                                                                                 \
    X(unsigned char, GetDeviceParamByte, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, Own, Own, , ())               \
    X(bool, GetDeviceParamDirtyFlag, (int conn, const char* name), (conn, name), Fwd, Own, Call, GetDeviceParamDirtyFlag,                 \
      (U(conn), S(name)))                                                                                                                 \
    X(void, SetDeviceParamDirtyFlag, (int conn, const char* name, bool dirty), (conn, name, dirty), Fwd, Own, Call,                       \
      SetDeviceParamDirtyFlag, (U(conn), S(name), B(dirty)))

// IVisaInternal: the runtime's VISA sessions (a block reaches them through
// BlockBaseVisa.cpp, with emulation, not by forwarding).
#define VARNOCK_VISA_CONN_CALLS(X)                                                                                                        \
    X(int, VisaOpenConn, (const char* resource, int* connId, int timeoutMs), (resource, connId, timeoutMs), No, Own, Own, , ())           \
    X(int, VisaCloseConn, (int conn), (conn), No, Own, Call, VisaCloseConn, (U(conn)))                                                    \
    X(int, VisaQueryConn, (int conn, const char* command, char** reply, int mode), (conn, command, reply, mode), No, Own, Own, , ())      \
    X(char*, VisaReadConnBinary, (int conn, int* length, int* status), (conn, length, status), No, Own, Own, , ())                        \
    X(int, VisaReadConn, (int conn, char** reply, int mode), (conn, reply, mode), No, Own, Own, , ())                                     \
    X(int, VisaWriteConn, (int conn, const char* data, int length), (conn, data, length), No, Own, Own, , ())                             \
    X(int, VisaWriteAndWaitTillDone, (int conn, const char* command, int timeoutMs, bool flag), (conn, command, timeoutMs, flag),         \
      No, Own, Call, VisaWriteAndWaitTillDone, (U(conn), S(command), U(timeoutMs), B(flag)))                                              \
    X(int, VisaGetStatus, (int conn), (conn), No, Own, Call, VisaGetStatus, (U(conn)))                                                    \
    X(void, VisaResetStatus, (int conn), (conn), No, Own, Call, VisaResetStatus, (U(conn)))                                               \
    X(bool, VisaCheckOption, (int conn, const char* option), (conn, option), No, Own, Call, VisaCheckOption, (U(conn), S(option)))        \
    X(void, VisaGetSavedErrors, (int conn, char** text, int mode), (conn, text, mode), No, Own, Own, , ())                                \
    X(int, VisaSaveErrorQueue, (int conn), (conn), No, Own, Call, VisaSaveErrorQueue, (U(conn)))                                          \
    X(void, VisaGetResource, (int conn, char** text), (conn, text), No, Own, Own, , ())                                                   \
    X(int, VisaConnSetAttr, (int conn, unsigned long attribute, unsigned long long value), (conn, attribute, value), No, Own, Call,       \
      VisaConnSetAttr, (U(conn), static_cast<std::uint32_t>(attribute), std::uint64_t{value}))                                            \
    X(int, VisaConnGetAttr, (int conn, unsigned long attribute, unsigned long long* value), (conn, attribute, value), No, Own, Own, , ()) \
    X(int, VisaGetSession, (int conn), (conn), No, Own, Call, VisaGetSession, (U(conn)))                                                  \
    X(void, VisaReadUntilBufferEmpty, (int conn, std::string& text), (conn, text), No, Own, Own, , ())

// clang-format on

// Every row of the lists above: X(...) for an operation, Console(...) for a log pair.
#define VARNOCK_RUNTIME_CALLS(X, Console)                                                          \
    VARNOCK_RUNTIME_STATE_CALLS(X)                                                                 \
    VARNOCK_CONSOLE_CALLS(Console)                                                                 \
    VARNOCK_SENDING_CALLS(X)                                                                       \
    VARNOCK_TRACE_CALLS(X)                                                                         \
    VARNOCK_TIMER_CALLS(X)                                                                         \
    VARNOCK_SNP_CALLS(X)                                                                           \
    VARNOCK_DEVICE_PARAM_CALLS(X)                                                                  \
    VARNOCK_VISA_CONN_CALLS(X)

// Declarations of a row: pure in the interfaces, overriding in the classes.
#define VARNOCK_CALL_PURE(ret, name, parameters, ...) virtual ret name parameters = 0;
#define VARNOCK_CALL_OVERRIDE(ret, name, parameters, ...) ret name parameters override;
#define VARNOCK_CONSOLE_TEXT_OVERRIDE(name, printfParameters, formatIndex, firstArg, parameters,   \
                                      ...)                                                         \
    void name parameters override;

namespace Tollmark::Varnock::Common
{

// For bodies that take their parameters and use none of them.
template <class... T> constexpr void Unused(const T&...) {}

} // namespace Tollmark::Varnock::Common
