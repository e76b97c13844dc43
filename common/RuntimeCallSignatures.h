#pragma once
// The runtime calls, described once: every call a block sends with its id,
// the service of the runtime that serves it and its fields, then every
// operation of the runtime wrapper interfaces that a block calls. The ids,
// the call table of the codec, the runtime's handler methods, its dispatch
// and its services' forwarding, the interfaces, BlockBase's forwarders and
// the wrappers' bodies (the tests' fake included) are all expanded from here.
// Adding a call is its row here and the one body of the service that serves it.
//
// The calls:
//
//   X(id, name, service, (fields), answer, default)
//
//   fields   the request after the u32 id, as the types of common/link/CallTable.h's
//            FieldType: each names its wire framing and the parameter type of the
//            handler method (Name: the sending block's instance name, Tag: the
//            result tag of the block function being served; a block sends both
//            itself, they are not arguments of its operation).
//   answer   an AnswerType: the answer's framing and the handler method's result.
//   default  who serves the call. Serve: the runtime's service of that name
//            (runtime/services/), through RunServices; Throw: nothing, the
//            call answers CallNotServed; Own: RuntimeCallHandler itself, written
//            out in RuntimeCallHandler.cpp (twins that forward to another
//            call, replies that BlockLink takes); Link: BlockLink itself. A
//            runtime other than RunServices gets CallNotServed from every
//            Serve row it does not override.
//
// The operations, in declaration order of their interfaces (the order is the
// layout of their virtual tables, so a new row goes at the end of its list):
//
//   X(return type, name, (parameters), (arguments), block, fake, wire)
//
//   block  Fwd: BlockBase forwards it to its wrapper under the runtime lock;
//          Own: BlockBase serves it itself; No: not an operation of a block.
//   fake   Rec: the tests' FakeRuntimeWrapper records it and answers the
//          scripted result of its return type; Own: written out there.
//   wire   Call: RuntimeWrapperComChannel sends the call of the same name, its
//          arguments as that call's fields in order, and returns the answer as
//          the return type; Via(call, (arguments)): sends `call` with these
//          arguments instead; Flag(call, (arguments)): the same, and the
//          answer's flag goes into the parameter `flag`; Own: written out in
//          ComChannelRuntimeCalls.cpp.
//
// The console and execution log come in pairs, a printf form and a text form;
// the text form sends `call`:
//
//   X(name, (printf parameters), format index, first argument index,
//     (text parameters), (text arguments), call)
//
// The printf forms are formatted once (FormattingRuntimeWrapper, BlockBase)
// and passed on as their text forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fields that every result form starts with: name, kind, tag, header, unit.
#define VARNOCK_RESULT_FIELDS Name, Uint, Tag, Text, Text

// Runtime state: names, levels, paths, firmware, the DUT folder, abort.
#define VARNOCK_STATE_CALL_ROWS(X)                                                                 \
    X(55, GetTestProcedureName, state, (), Text, Serve)                                            \
    X(19, GetGlobalScpiDebugLevel, state, (), Int, Serve)                                          \
    X(67, SetGlobalScpiDebugLevel, state, (Int), None, Serve)                                      \
    X(45, GetGlobalLogLevel, state, (Name), Int, Serve)                                            \
    X(65, SetBlockLogLevel, state, (Name, Int), None, Serve)                                       \
    X(105, GetPath, state, (Int), Text, Serve)                                                     \
    X(131, GetFirmwareVersion, state, (Name), Text, Serve)                                         \
    X(132, SetFirmwareVersion, state, (Name, Text), None, Serve)                                   \
    X(134, SequencerAbort, state, (Name, Int), None, Serve)                                        \
    X(34, WaitAll, state, (Name), None, Serve)                                                     \
    X(133, SetDutFolderName, state, (Name, Text), None, Serve)                                     \
    X(21, SendSyncSetDutFolderName, state, (Name, Text), None, Own)                                \
    X(104, RemoteCopy, state, (Name, Text, Text, Text), Bool, Serve)

// Console and execution log, results and path loss. The Sync and Async twins and the
// console forms with and without colour serve alike (RuntimeCallHandler.cpp).
#define VARNOCK_LOG_CALL_ROWS(X)                                                                   \
    X(36, SendLogExecution, logs, (Name, Text), None, Serve)                                       \
    X(37, SendLogConsole, logs, (Name, Int, Text), None, Serve)                                    \
    X(42, SendSyncLogConsole, logs, (Name, Int, Text), None, Own)                                  \
    X(31, SendLogConsoleColor, logs, (Name, Int, Int, Text), None, Own)                            \
    X(39, SendSyncLogConsoleColor, logs, (Name, Int, Int, Text), None, Own)                        \
    X(41, SendSyncLogResult, logs, (VARNOCK_RESULT_FIELDS, Text), None, Serve)                     \
    X(46, SendAsyncLogResult, logs, (VARNOCK_RESULT_FIELDS, Text), None, Own)                      \
    X(17, SendSyncLogResultDouble, logs, (VARNOCK_RESULT_FIELDS, Uint, F64), None, Serve)          \
    X(48, SendAsyncLogResultDouble, logs, (VARNOCK_RESULT_FIELDS, Uint, F64), None, Own)           \
    X(50, SendSyncLogResultInt, logs, (VARNOCK_RESULT_FIELDS, Int), None, Serve)                   \
    X(51, SendAsyncLogResultInt, logs, (VARNOCK_RESULT_FIELDS, Int), None, Own)                    \
    X(47, SendSyncLogResultByte, logs, (VARNOCK_RESULT_FIELDS, Byte), None, Serve)                 \
    X(53, SendAsyncLogResultByte, logs, (VARNOCK_RESULT_FIELDS, Byte), None, Own)                  \
    X(5, SendSyncGetPathLoss, logs, (Name, Text, F64, F64), F64, Serve)

// Messages to other blocks, and the replies to the block function being served.
#define VARNOCK_MESSAGE_CALL_ROWS(X)                                                               \
    X(33, WaitForAsyncReply, messages, (Name, Text), Reply, Serve)                                 \
    X(32, WaitForAnyAsyncReply, messages, (Name), Reply, Serve)                                    \
    X(13, SendSyncMsg, messages, (Name, Text, Text), Reply, Throw)                                 \
    X(12, SendSyncMsgData, messages, (Name, Text, Text, Record), Reply, Serve)                     \
    X(11, SendSyncMsgString, messages, (Name, Text, Text, Text), Reply, Throw)                     \
    X(14, SendAsyncMsg, messages, (Name, Text, Text), None, Throw)                                 \
    X(16, SendAsyncMsgData, messages, (Name, Text, Text, Record), None, Serve)                     \
    X(22, SendAsyncMsgString, messages, (Name, Text, Text, Text), None, Throw)                     \
    X(25, SendAsyncReplyMsg, messages, (Name, Text, Text), None, Throw)                            \
    X(4, SendAsyncReplyMsgData, messages, (Name, Text, Text, Record), None, Serve)                 \
    X(26, SendAsyncReplyMsgString, messages, (Name, Text, Text, Text), None, Throw)                \
    X(29, SendReplyMsg, messages, (Name, Token, Text, OptRecord), None, Own)                       \
    X(28, SendReplyMsgData, messages, (Name, Token, Text, OptRecord), None, Own)                   \
    X(30, SendReplyMsgString, messages, (Name, Token, Text, Text), None, Own)

// Traces.
#define VARNOCK_TRACE_CALL_ROWS(X)                                                                 \
    X(73, CreateTrace, traces, (Text), Int, Serve)                                                 \
    X(35, DeleteTrace, traces, (Int), None, Serve)                                                 \
    X(64, SetTraceUnitLine, traces, (Int, Text), None, Serve)                                      \
    X(76, SetTraceHeaderLine, traces, (Int, Text), None, Serve)                                    \
    X(8, AddTraceCommentLine, traces, (Int, Text), None, Serve)                                    \
    X(77, AddTraceColumnFromStringUnit, traces, (Int, Counted, Char, Text, Text, Int), None,       \
      Serve)                                                                                       \
    X(15, SendAsyncLogTrace, traces, (Name, Tag, Int, Byte, Text), None, Serve)

// Timers; the ...Manual forms are the runtime's own timers.
#define VARNOCK_TIMER_CALL_ROWS(X)                                                                 \
    X(69, CreateTimer, timers, (), Int, Serve)                                                     \
    X(24, CreateTimerManual, timers, (Int), Int, Serve)                                            \
    X(75, DeleteTimer, timers, (Int), None, Serve)                                                 \
    X(70, DeleteTimerManual, timers, (Int), None, Serve)                                           \
    X(74, StartTimer, timers, (Int), None, Serve)                                                  \
    X(66, StartTimerManual, timers, (Int), None, Serve)                                            \
    X(38, StopTimer, timers, (Int), None, Serve)                                                   \
    X(3, StopTimerManual, timers, (Int), None, Serve)                                              \
    X(23, GetElapsedTime, timers, (Int), F64, Serve)                                               \
    X(68, GetElapsedTimeManual, timers, (Int), F64, Serve)                                         \
    X(72, GetElapsedTimeMs, timers, (Int), F64, Serve)                                             \
    X(18, GetElapsedTimeMsManual, timers, (Int), F64, Serve)

// Touchstone readers.
#define VARNOCK_SNP_CALL_ROWS(X)                                                                   \
    X(100, SnpCreateReader, snp, (), Int, Serve)                                                   \
    X(96, SnpDeleteSnpReader, snp, (Int), None, Serve)                                             \
    X(52, SnpReadFile, snp, (Int, Text), Int, Serve)                                               \
    X(102, SnpGetAbsValue, snp, (Int, Text, F64, Int, Int), F64, Serve)                            \
    X(103, SnpGetPhase, snp, (Int, Text, F64, Int, Int), F64, Serve)                               \
    X(101, SnpGetComplexValue, snp, (Int, Text, F64, Int, Int), Complex, Serve)

// Device parameters; the ...1 forms answer the dirty flag beside the value.
#define VARNOCK_DEVICE_PARAM_CALL_ROWS(X)                                                          \
    X(60, GetForceCommand, params, (Name), Bool, Serve)                                            \
    X(61, SetForceCommand, params, (Name, Bool), None, Serve)                                      \
    X(127, SetDirtyAllParameters, params, (Int), None, Serve)                                      \
    X(111, SetDeviceParamDouble, params, (Int, Text, F64), None, Serve)                            \
    X(106, SetDeviceParamInt, params, (Int, Text, Int), None, Serve)                               \
    X(112, SetDeviceParamBool, params, (Int, Text, Bool), None, Serve)                             \
    X(113, SetDeviceParamChar, params, (Int, Text, Char), None, Serve)                             \
    X(43, SetDeviceParamByte, params, (Int, Text, Byte), None, Serve)                              \
    X(94, SetDeviceParamCharPtr, params, (Int, Text, U64, Text), None, Serve)                      \
    X(126, SetDeviceParamDirtyFlag, params, (Int, Text, Bool), None, Serve)                        \
    X(114, GetDeviceParamDouble, params, (Int, Text), F64, Serve)                                  \
    X(117, GetDeviceParamInt, params, (Int, Text), Int, Serve)                                     \
    X(115, GetDeviceParamBool, params, (Int, Text), Bool, Serve)                                   \
    X(58, GetDeviceParamChar, params, (Int, Text), Char, Serve)                                    \
    X(118, GetDeviceParamByte, params, (Int, Text), Byte, Serve)                                   \
    X(116, GetDeviceParamCharPtr, params, (Int, Text), Text, Serve)                                \
    X(125, GetDeviceParamDirtyFlag, params, (Int, Text), Bool, Serve)                              \
    X(119, GetDeviceParamDouble1, params, (Int, Text), F64Flag, Serve)                             \
    X(122, GetDeviceParamInt1, params, (Int, Text), IntFlag, Serve)                                \
    X(120, GetDeviceParamBool1, params, (Int, Text), BoolFlag, Serve)                              \
    X(123, GetDeviceParamChar1, params, (Int, Text), CharFlag, Serve)                              \
    X(124, GetDeviceParamByte1, params, (Int, Text), ByteFlag, Serve)                              \
    X(121, GetDeviceParamCharPtr1, params, (Int, Text), TextFlag, Serve)

// VISA sessions. VisaWriteConn's SizedLength is the length the block passed (-1: a text).
#define VARNOCK_VISA_CALL_ROWS(X)                                                                  \
    X(79, VisaOpenConn, visa, (Text, Name, Int), VisaId, Serve)                                    \
    X(80, VisaCloseConn, visa, (Int), Int, Serve)                                                  \
    X(81, VisaQueryConn, visa, (Int, Text, Int), VisaText, Serve)                                  \
    X(86, VisaReadConn, visa, (Int, Int), VisaText, Serve)                                         \
    X(84, VisaReadConnBinary, visa, (Int, Int), VisaBytes, Serve)                                  \
    X(87, VisaWriteConn, visa, (Int, SizedLength, Sized), Int, Serve)                              \
    X(90, VisaWriteAndWaitTillDone, visa, (Int, View, Int, Bool), Int, Serve)                      \
    X(91, VisaGetStatus, visa, (Int), Int, Serve)                                                  \
    X(92, VisaResetStatus, visa, (Int), None, Serve)                                               \
    X(93, VisaCheckOption, visa, (Int, Text), Bool, Serve)                                         \
    X(95, VisaGetSavedErrors, visa, (Int, Int), Text, Serve)                                       \
    X(44, VisaSaveErrorQueue, visa, (Int), Int, Serve)                                             \
    X(62, VisaGetResource, visa, (Int), Text, Serve)                                               \
    X(97, VisaConnSetAttr, visa, (Int, U32, U64), Int, Serve)                                      \
    X(98, VisaConnGetAttr, visa, (Int, U32), VisaU64, Serve)                                       \
    X(99, VisaGetSession, visa, (Int), Int, Serve)                                                 \
    X(88, VisaGetBufferSize, visa, (Int), Int, Serve)                                              \
    X(89, VisaGetBuffer, visa, (Int, Int), Text, Serve)

// Served by the block link itself, not by a service.
#define VARNOCK_LINK_CALL_ROWS(X) X(0, StopThreadRunner, link, (), Unchecked, Link)

// Assigned ids that no block sends.
#define VARNOCK_UNSENT_CALL_IDS(X)                                                                 \
    X(2, FreeMessageRuntime)                                                                       \
    X(6, SetRepetitionNumber)                                                                      \
    X(7, CreateUserBlockCpp)                                                                       \
    X(9, GetSweepId)                                                                               \
    X(10, GetTestStepId)                                                                           \
    X(20, GetScpiDebugLevel)                                                                       \
    X(27, AddTraceColumnFromString)                                                                \
    X(40, GetBlockTypeName)                                                                        \
    X(49, GetTestStepNumber)                                                                       \
    X(54, BlockException)                                                                          \
    X(56, GetBlockName)                                                                            \
    X(57, GetRepetitionNumber)                                                                     \
    X(59, GetLayerLevel)                                                                           \
    X(63, GetBlockLogLevel)                                                                        \
    X(71, DeleteAllTimers)                                                                         \
    X(78, GetEmulationMode)                                                                        \
    X(82, VisaGetBufferSizeBinary)                                                                 \
    X(83, VisaGetBufferBinary)                                                                     \
    X(107, WaitDebug)                                                                              \
    X(108, WaitDebugOnce)                                                                          \
    X(109, Snprintf)                                                                               \
    X(110, Vsnprintf)

// Every call a runtime serves, and every call a block sends.
#define VARNOCK_SERVED_CALLS(X)                                                                    \
    VARNOCK_STATE_CALL_ROWS(X)                                                                     \
    VARNOCK_LOG_CALL_ROWS(X)                                                                       \
    VARNOCK_MESSAGE_CALL_ROWS(X)                                                                   \
    VARNOCK_TRACE_CALL_ROWS(X)                                                                     \
    VARNOCK_TIMER_CALL_ROWS(X)                                                                     \
    VARNOCK_SNP_CALL_ROWS(X)                                                                       \
    VARNOCK_DEVICE_PARAM_CALL_ROWS(X)                                                              \
    VARNOCK_VISA_CALL_ROWS(X)
#define VARNOCK_SENT_CALLS(X)                                                                      \
    VARNOCK_SERVED_CALLS(X)                                                                        \
    VARNOCK_LINK_CALL_ROWS(X)

// IRuntimeWrapper's own operations, which IBlockDefinitionBase offers a block too.
#define VARNOCK_RUNTIME_STATE_CALLS(X)                                                             \
    X(std::string, GetTestProcedureName, (), (), Fwd, Rec, Call)                                   \
    X(int, GetGlobalScpiDebugLevel, (), (), Fwd, Own, Call)                                        \
    X(void, SetGlobalScpiDebugLevel, (int level), (level), Fwd, Own, Call)                         \
    X(int, GetGlobalLogLevel, (), (), Fwd, Rec, Call)                                              \
    X(void, SetBlockLogLevel, (int level), (level), Fwd, Rec, Call)                                \
    X(std::string, GetPath, (int kind), (kind), Fwd, Own, Call)                                    \
    X(std::string, GetFirmwareVersion, (), (), Fwd, Own, Call)                                     \
    X(void, SetFirmwareVersion, (std::string version), (version), Fwd, Own, Call)                  \
    X(void, SequencerAbort, (int reason), (reason), Fwd, Rec, Call)                                \
    X(void, WaitAll, (), (), Fwd, Rec, Call)                                                       \
    X(void, WaitDebug, (), (), Fwd, Rec, Own)                                                      \
    X(void, WaitDebugOnce, (), (), Fwd, Rec, Own)                                                  \
    X(void, SetDutFolderName, (const std::string& folderName), (folderName), Fwd, Rec, Call)       \
    X(bool, RemoteCopy, (const char* first, const char* second, const char* third),                \
      (first, second, third), Fwd, Own, Call)

// ISending: the console and execution log (BlockBase filters them by level itself).
#define VARNOCK_CONSOLE_CALLS(X)                                                                   \
    X(SendLogExecution, (const char* format, ...), 2, 3, (const std::string& text), (text),        \
      SendLogExecution)                                                                            \
    X(SendLogConsole, (int level, int colour, const char* format, ...), 4, 5,                      \
      (int level, int colour, const std::string& text), (level, colour, text),                     \
      SendLogConsoleColor)                                                                         \
    X(SendLogConsole, (int level, const char* format, ...), 3, 4,                                  \
      (int level, const std::string& text), (level, text), SendLogConsole)                         \
    X(SendSyncLogConsole, (int level, int colour, const char* format, ...), 4, 5,                  \
      (int level, int colour, const std::string& text), (level, colour, text),                     \
      SendSyncLogConsoleColor)                                                                     \
    X(SendSyncLogConsole, (int level, const char* format, ...), 3, 4,                              \
      (int level, const std::string& text), (level, text), SendSyncLogConsole)

// ISending after the log: results, path loss, messages to other blocks, replies.
#define VARNOCK_SENDING_CALLS(X)                                                                   \
    X(void, SendSyncLogResult,                                                                     \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit,                  \
       const char* value),                                                                         \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call)                               \
    X(void, SendAsyncLogResult,                                                                    \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit,                  \
       const char* value),                                                                         \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call)                               \
    X(void, SendSyncLogResultDouble,                                                               \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit,                  \
       unsigned int decimalPlaces, double value),                                                  \
      (resultKind, resultHeader, resultUnit, decimalPlaces, value), Fwd, Rec, Call)                \
    X(void, SendAsyncLogResultDouble,                                                              \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit,                  \
       unsigned int decimalPlaces, double value),                                                  \
      (resultKind, resultHeader, resultUnit, decimalPlaces, value), Fwd, Rec, Call)                \
    X(void, SendSyncLogResultInt,                                                                  \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit, int value),      \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call)                               \
    X(void, SendAsyncLogResultInt,                                                                 \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit, int value),      \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call)                               \
    X(void, SendSyncLogResultByte,                                                                 \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit,                  \
       unsigned char value),                                                                       \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call)                               \
    X(void, SendAsyncLogResultByte,                                                                \
      (unsigned int resultKind, const char* resultHeader, const char* resultUnit,                  \
       unsigned char value),                                                                       \
      (resultKind, resultHeader, resultUnit, value), Fwd, Rec, Call)                               \
    X(double, SendSyncGetPathLoss, (const char* path, double frequency, double value),             \
      (path, frequency, value), Fwd, Own, Call)                                                    \
    X(double, SendSyncGetPathLoss, (const std::string& path, double frequency, double value),      \
      (path, frequency, value), Fwd, Own, Call)                                                    \
    X(void*, WaitForAsyncReply, (const std::string& port), (port), Fwd, Own, Call)                 \
    X(void*, WaitForAnyAsyncReply, (), (), Fwd, Own, Call)                                         \
    X(void*, SendSyncMsg, (std::string port, std::string functionId), (port, functionId), Fwd,     \
      Own, Call)                                                                                   \
    X(void*, SendSyncMsgData, (std::string port, std::string functionId, void* record),            \
      (port, functionId, record), Fwd, Own, Call)                                                  \
    X(void*, SendSyncMsgString, (std::string port, std::string functionId, std::string text),      \
      (port, functionId, text), Fwd, Own, Call)                                                    \
    X(void, SendSyncSetDutFolderName, (const char* folderName), (folderName), Fwd, Rec, Call)      \
    X(void, SendAsyncMsg, (std::string port, std::string functionId), (port, functionId), Fwd,     \
      Rec, Call)                                                                                   \
    X(void, SendAsyncMsgData, (std::string port, std::string functionId, void* record),            \
      (port, functionId, record), Fwd, Own, Call)                                                  \
    X(void, SendAsyncMsgString, (std::string port, std::string functionId, std::string text),      \
      (port, functionId, text), Fwd, Rec, Call)                                                    \
    X(void, SendAsyncReplyMsg, (std::string port, std::string functionId), (port, functionId),     \
      Fwd, Rec, Call)                                                                              \
    X(void, SendAsyncReplyMsgData, (std::string port, std::string functionId, void* record),       \
      (port, functionId, record), Fwd, Own, Call)                                                  \
    X(void, SendAsyncReplyMsgString, (std::string port, std::string functionId, std::string text), \
      (port, functionId, text), Fwd, Rec, Call)                                                    \
    X(void, SendReplyMsg, (void*& replyHandle, std::string replyRoute, void* record),              \
      (replyHandle, replyRoute, record), Fwd, Own, Call)                                           \
    X(void, SendReplyMsgData, (void*& replyHandle, std::string replyRoute, void* record),          \
      (replyHandle, replyRoute, record), Fwd, Own, Call)                                           \
    X(void, SendReplyMsgString, (void*& replyHandle, std::string replyRoute, std::string text),    \
      (replyHandle, replyRoute, text), Fwd, Own, Call)                                             \
    X(void, FreeMessageRuntime, (void* record), (record), Fwd, Own, Own)

// ITrace. The column forms all go as AddTraceColumnFromStringUnit.
#define VARNOCK_TRACE_CALLS(X)                                                                     \
    X(int, CreateTrace, (const std::string& name), (name), Fwd, Own, Call)                         \
    X(void, DeleteTrace, (int traceId), (traceId), Fwd, Rec, Call)                                 \
    X(void, SetTraceUnitLine, (int traceId, const std::string& line), (traceId, line), Fwd, Rec,   \
      Call)                                                                                        \
    X(void, SetTraceHeaderLine, (int traceId, const std::string& line), (traceId, line), Fwd, Rec, \
      Call)                                                                                        \
    X(void, AddTraceCommentLine, (int traceId, const std::string& line), (traceId, line), Fwd,     \
      Rec, Call)                                                                                   \
    X(void, AddTraceColumnFromVector,                                                              \
      (int traceId, const std::vector<std::string>& values, const std::string& name,               \
       const std::string& unit, int column),                                                       \
      (traceId, values, name, unit, column), Fwd, Rec,                                             \
      Via(AddTraceColumnFromStringUnit,                                                            \
          (traceId, JoinWithSemicolons(values).c_str(), ';', name.c_str(), unit.c_str(), column))) \
    X(void, AddTraceColumnFromVector,                                                              \
      (int traceId, const std::vector<std::string>& values, const std::string& name),              \
      (traceId, values, name), Fwd, Rec,                                                           \
      Via(AddTraceColumnFromStringUnit,                                                            \
          (traceId, JoinWithSemicolons(values).c_str(), ';', name.c_str(), "", 0)))                \
    X(void, AddTraceColumnFromString,                                                              \
      (int traceId, const std::string& values, char separator, const std::string& name,            \
       const std::string& unit),                                                                   \
      (traceId, values, separator, name, unit), Fwd, Rec,                                          \
      Via(AddTraceColumnFromStringUnit,                                                            \
          (traceId, values.c_str(), separator, name.c_str(), unit.c_str(), 0)))                    \
    X(void, AddTraceColumnFromString,                                                              \
      (int traceId, const std::string& values, char separator, const std::string& name),           \
      (traceId, values, separator, name), Fwd, Rec,                                                \
      Via(AddTraceColumnFromStringUnit,                                                            \
          (traceId, values.c_str(), separator, name.c_str(), "", 0)))                              \
    X(void, AddTraceColumnFromStringUnit,                                                          \
      (int traceId, const char* values, char separator, const char* name, const char* unit,        \
       int column),                                                                                \
      (traceId, values, separator, name, unit, column), Fwd, Rec, Call)                            \
    X(void, SendAsyncLogTrace, (int traceId, unsigned char kind, std::string text),                \
      (traceId, kind, text), Fwd, Rec, Call)

// ITimer: the odd rows are block-local timers, the ...Manual rows the runtime's.
#define VARNOCK_TIMER_CALLS(X)                                                                     \
    X(int, CreateTimer, (), (), Own, Own, Call)                                                    \
    X(int, CreateTimerManual, (int timer), (timer), Fwd, Own, Call)                                \
    X(void, DeleteTimer, (int id), (id), Own, Rec, Call)                                           \
    X(void, DeleteTimerManual, (int id), (id), Fwd, Rec, Call)                                     \
    X(void, StartTimer, (int id), (id), Own, Rec, Call)                                            \
    X(void, StartTimerManual, (int id), (id), Fwd, Rec, Call)                                      \
    X(void, StopTimer, (int id), (id), Own, Rec, Call)                                             \
    X(void, StopTimerManual, (int id), (id), Fwd, Rec, Call)                                       \
    X(double, GetElapsedTime, (int id), (id), Own, Rec, Call)                                      \
    X(double, GetElapsedTimeManual, (int id), (id), Fwd, Rec, Call)                                \
    X(double, GetElapsedTimeMs, (int id), (id), Own, Rec, Call)                                    \
    X(double, GetElapsedTimeMsManual, (int id), (id), Fwd, Rec, Call)

// ISnp
#define VARNOCK_SNP_CALLS(X)                                                                       \
    X(int, SnpCreateReader, (), (), Fwd, Own, Call)                                                \
    X(void, SnpDeleteSnpReader, (int reader), (reader), Fwd, Rec, Own)                             \
    X(double, SnpGetAbsValue,                                                                      \
      (int reader, const char* parameter, double frequency, int portOut, int portIn),              \
      (reader, parameter, frequency, portOut, portIn), Fwd, Rec, Call)                             \
    X(void, SnpGetComplexValue,                                                                    \
      (int reader, const char* parameter, double frequency, int portOut, int portIn, double& real, \
       double& imaginary),                                                                         \
      (reader, parameter, frequency, portOut, portIn, real, imaginary), Fwd, Own, Own)             \
    X(double, SnpGetPhase,                                                                         \
      (int reader, const char* parameter, double frequency, int portOut, int portIn),              \
      (reader, parameter, frequency, portOut, portIn), Fwd, Rec, Call)                             \
    X(int, SnpReadFile, (int reader, const char* path), (reader, path), Fwd, Rec, Call)

// IDeviceParam. The forms with a flag answer the parameter's dirty flag in it.
#define VARNOCK_DEVICE_PARAM_CALLS(X)                                                              \
    X(bool, GetForceCommand, (), (), Fwd, Own, Call)                                               \
    X(void, SetForceCommand, (bool force), (force), Fwd, Own, Call)                                \
    X(void, SetDirtyAllParameters, (int conn), (conn), Fwd, Own, Call)                             \
    X(void, SetDeviceParamDouble, (int conn, const char* name, double value), (conn, name, value), \
      Fwd, Own, Call)                                                                              \
    X(void, SetDeviceParamBool, (int conn, const char* name, bool value), (conn, name, value),     \
      Fwd, Own, Call)                                                                              \
    X(void, SetDeviceParamCharPtr,                                                                 \
      (int conn, const char* name, std::size_t lengthWithNul, std::string value),                  \
      (conn, name, lengthWithNul, value), Fwd, Own, Call)                                          \
    X(void, SetDeviceParamInt, (int conn, const char* name, int value), (conn, name, value), Fwd,  \
      Own, Call)                                                                                   \
    X(void, SetDeviceParamChar, (int conn, const char* name, char value), (conn, name, value),     \
      Fwd, Own, Call)                                                                              \
    X(void, SetDeviceParamByte, (int conn, const char* name, unsigned char value),                 \
      (conn, name, value), Fwd, Own, Call)                                                         \
    X(double, GetDeviceParamDouble, (int conn, const char* name), (conn, name), Fwd, Own, Call)    \
    X(double, GetDeviceParamDouble, (int conn, const char* name, bool& flag), (conn, name, flag),  \
      Fwd, Own, Flag(GetDeviceParamDouble1, (conn, name)))                                         \
    X(bool, GetDeviceParamBool, (int conn, const char* name), (conn, name), Fwd, Own, Call)        \
    X(bool, GetDeviceParamBool, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, \
      Own, Flag(GetDeviceParamBool1, (conn, name)))                                                \
    X(void, GetDeviceParamCharPtr, (int conn, const char* name, char* buffer),                     \
      (conn, name, buffer), Fwd, Own, Own)                                                         \
    X(void, GetDeviceParamCharPtr, (int conn, const char* name, bool& flag, char* buffer),         \
      (conn, name, flag, buffer), Fwd, Own, Own)                                                   \
    X(int, GetDeviceParamInt, (int conn, const char* name), (conn, name), Fwd, Own, Call)          \
    X(int, GetDeviceParamInt, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd,   \
      Own, Flag(GetDeviceParamInt1, (conn, name)))                                                 \
    X(char, GetDeviceParamChar, (int conn, const char* name), (conn, name), Fwd, Own, Call)        \
    X(char, GetDeviceParamChar, (int conn, const char* name, bool& flag), (conn, name, flag), Fwd, \
      Own, Flag(GetDeviceParamChar1, (conn, name)))                                                \
    X(unsigned char, GetDeviceParamByte, (int conn, const char* name), (conn, name), Fwd, Own,     \
      Call)                                                                                        \
    X(unsigned char, GetDeviceParamByte, (int conn, const char* name, bool& flag),                 \
      (conn, name, flag), Fwd, Own, Flag(GetDeviceParamByte1, (conn, name)))                       \
    X(bool, GetDeviceParamDirtyFlag, (int conn, const char* name), (conn, name), Fwd, Own, Call)   \
    X(void, SetDeviceParamDirtyFlag, (int conn, const char* name, bool dirty),                     \
      (conn, name, dirty), Fwd, Own, Call)

// IVisaInternal: the runtime's VISA sessions (a block reaches them through
// BlockBaseVisa.cpp, with emulation, not by forwarding).
#define VARNOCK_VISA_CONN_CALLS(X)                                                                 \
    X(int, VisaOpenConn, (const char* resource, int* connId, int timeoutMs),                       \
      (resource, connId, timeoutMs), No, Own, Own)                                                 \
    X(int, VisaCloseConn, (int conn), (conn), No, Own, Call)                                       \
    X(int, VisaQueryConn, (int conn, const char* command, char** reply, int mode),                 \
      (conn, command, reply, mode), No, Own, Own)                                                  \
    X(char*, VisaReadConnBinary, (int conn, int* length, int* status), (conn, length, status), No, \
      Own, Own)                                                                                    \
    X(int, VisaReadConn, (int conn, char** reply, int mode), (conn, reply, mode), No, Own, Own)    \
    X(int, VisaWriteConn, (int conn, const char* data, int length), (conn, data, length), No, Own, \
      Own)                                                                                         \
    X(int, VisaWriteAndWaitTillDone, (int conn, const char* command, int timeoutMs, bool flag),    \
      (conn, command, timeoutMs, flag), No, Own, Call)                                             \
    X(int, VisaGetStatus, (int conn), (conn), No, Own, Call)                                       \
    X(void, VisaResetStatus, (int conn), (conn), No, Own, Call)                                    \
    X(bool, VisaCheckOption, (int conn, const char* option), (conn, option), No, Own, Call)        \
    X(void, VisaGetSavedErrors, (int conn, char** text, int mode), (conn, text, mode), No, Own,    \
      Own)                                                                                         \
    X(int, VisaSaveErrorQueue, (int conn), (conn), No, Own, Call)                                  \
    X(void, VisaGetResource, (int conn, char** text), (conn, text), No, Own, Own)                  \
    X(int, VisaConnSetAttr, (int conn, unsigned long attribute, unsigned long long value),         \
      (conn, attribute, value), No, Own, Call)                                                     \
    X(int, VisaConnGetAttr, (int conn, unsigned long attribute, unsigned long long* value),        \
      (conn, attribute, value), No, Own, Own)                                                      \
    X(int, VisaGetSession, (int conn), (conn), No, Own, Call)                                      \
    X(void, VisaReadUntilBufferEmpty, (int conn, std::string& text), (conn, text), No, Own, Own)

// Every row of the operation lists: X(...) for an operation, Console(...) for a log pair.
#define VARNOCK_RUNTIME_CALLS(X, Console)                                                          \
    VARNOCK_RUNTIME_STATE_CALLS(X)                                                                 \
    VARNOCK_CONSOLE_CALLS(Console)                                                                 \
    VARNOCK_SENDING_CALLS(X)                                                                       \
    VARNOCK_TRACE_CALLS(X)                                                                         \
    VARNOCK_TIMER_CALLS(X)                                                                         \
    VARNOCK_SNP_CALLS(X)                                                                           \
    VARNOCK_DEVICE_PARAM_CALLS(X)                                                                  \
    VARNOCK_VISA_CONN_CALLS(X)

// Declarations of an operation: pure in the interfaces, overriding in the classes.
#define VARNOCK_CALL_PURE(ret, name, parameters, ...) virtual ret name parameters = 0;
#define VARNOCK_CALL_OVERRIDE(ret, name, parameters, ...) ret name parameters override;
#define VARNOCK_CONSOLE_TEXT_OVERRIDE(name, printfParameters, formatIndex, firstArg, parameters,   \
                                      ...)                                                         \
    void name parameters override;

// M(ret, name, (parameters), (arguments), mode, call, (call arguments)) for an
// operation row's wire column (a Call row sends the call of its own name).
#define VARNOCK_WITH_WIRE_MODE(M, ret, name, parameters, arguments, wire)                          \
    VARNOCK_WIRE_APPLY(M, (ret, name, parameters, arguments, VARNOCK_WIRE_MODE_##wire))
#define VARNOCK_WIRE_MODE_Call Call, , ()
#define VARNOCK_WIRE_MODE_Own Own, , ()
#define VARNOCK_WIRE_MODE_Via(call, arguments) Via, call, arguments
#define VARNOCK_WIRE_MODE_Flag(call, arguments) Flag, call, arguments
#define VARNOCK_WIRE_APPLY(M, row) VARNOCK_WIRE_APPLY_NOW(M, VARNOCK_UNPAREN row)
#define VARNOCK_WIRE_APPLY_NOW(M, ...) M(__VA_ARGS__)

// A parenthesised list without its parentheses; a comma before a list that is not empty.
#define VARNOCK_UNPAREN(...) __VA_ARGS__
#define VARNOCK_COMMA_LIST(...) __VA_OPT__(, ) __VA_ARGS__

// VARNOCK_EACH_FIELD(M, (a, b, ...)): M(a, 1), M(b, 2), ... for up to 8 fields, comma-separated.
#define VARNOCK_EACH_FIELD(M, fields) VARNOCK_EACH_FIELD_OF(M, VARNOCK_UNPAREN fields)
#define VARNOCK_EACH_FIELD_OF(M, ...)                                                              \
    VARNOCK_EACH_FIELD_PASTE(VARNOCK_EACH_FIELD_, VARNOCK_FIELD_COUNT(__VA_ARGS__))                \
    (M __VA_OPT__(, ) __VA_ARGS__)
#define VARNOCK_FIELD_COUNT(...)                                                                   \
    VARNOCK_FIELD_COUNT_AT(__VA_ARGS__ __VA_OPT__(, ) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define VARNOCK_FIELD_COUNT_AT(a1, a2, a3, a4, a5, a6, a7, a8, count, ...) count
#define VARNOCK_EACH_FIELD_PASTE(a, b) VARNOCK_EACH_FIELD_PASTE_NOW(a, b)
#define VARNOCK_EACH_FIELD_PASTE_NOW(a, b) a##b
#define VARNOCK_EACH_FIELD_0(M)
#define VARNOCK_EACH_FIELD_1(M, a) M(a, 1)
#define VARNOCK_EACH_FIELD_2(M, a, b) VARNOCK_EACH_FIELD_1(M, a), M(b, 2)
#define VARNOCK_EACH_FIELD_3(M, a, b, c) VARNOCK_EACH_FIELD_2(M, a, b), M(c, 3)
#define VARNOCK_EACH_FIELD_4(M, a, b, c, d) VARNOCK_EACH_FIELD_3(M, a, b, c), M(d, 4)
#define VARNOCK_EACH_FIELD_5(M, a, b, c, d, e) VARNOCK_EACH_FIELD_4(M, a, b, c, d), M(e, 5)
#define VARNOCK_EACH_FIELD_6(M, a, b, c, d, e, f) VARNOCK_EACH_FIELD_5(M, a, b, c, d, e), M(f, 6)
#define VARNOCK_EACH_FIELD_7(M, a, b, c, d, e, f, g)                                               \
    VARNOCK_EACH_FIELD_6(M, a, b, c, d, e, f), M(g, 7)
#define VARNOCK_EACH_FIELD_8(M, a, b, c, d, e, f, g, h)                                            \
    VARNOCK_EACH_FIELD_7(M, a, b, c, d, e, f, g), M(h, 8)

namespace Tollmark::Varnock::Common
{

// For bodies that take their parameters and use none of them.
template <class... T> constexpr void Unused(const T&...) {}

} // namespace Tollmark::Varnock::Common
