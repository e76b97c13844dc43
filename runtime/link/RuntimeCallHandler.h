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
#include <vector>

namespace Varnock::Runtime::Link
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

class RuntimeCallHandler
{
public:
    virtual ~RuntimeCallHandler() = default;

    // `block` is the name that the block sends with the call (its instance name).

    // Runtime state
    virtual std::string GetTestProcedureName();
    virtual int GetGlobalScpiDebugLevel();
    virtual void SetGlobalScpiDebugLevel(int level);
    virtual int GetGlobalLogLevel(const std::string& block);
    virtual void SetBlockLogLevel(const std::string& block, int level);
    virtual std::string GetPath(int kind);
    virtual std::string GetFirmwareVersion(const std::string& block);
    virtual void SetFirmwareVersion(const std::string& block, const std::string& version);
    virtual void SequencerAbort(const std::string& block, int reason);
    virtual void WaitAll(const std::string& block);
    virtual void SetDutFolderName(const std::string& block, const std::string& folder);
    virtual void SendSyncSetDutFolderName(const std::string& block,
                                          const std::string& folder); // -> SetDutFolderName
    virtual bool RemoteCopy(const std::string& block, const std::string& first,
                            const std::string& second, const std::string& third);

    // Console and execution log
    virtual void SendLogExecution(const std::string& block, const std::string& text);
    virtual void SendLogConsole(const std::string& block, int level, const std::string& text);
    virtual void SendSyncLogConsole(const std::string& block, int level,
                                    const std::string& text); // -> SendLogConsole
    virtual void SendLogConsoleColor(const std::string& block, int level, int colour,
                                     const std::string& text); // -> SendLogConsole
    virtual void SendSyncLogConsoleColor(const std::string& block, int level, int colour,
                                         const std::string& text); // -> SendLogConsoleColor

    // Results; each Async form forwards to its Sync twin
    virtual void SendSyncLogResult(const std::string& block, unsigned int kind,
                                   const std::string& tag, const std::string& header,
                                   const std::string& unit, const std::string& value);
    virtual void SendAsyncLogResult(const std::string& block, unsigned int kind,
                                    const std::string& tag, const std::string& header,
                                    const std::string& unit, const std::string& value);
    virtual void SendSyncLogResultDouble(const std::string& block, unsigned int kind,
                                         const std::string& tag, const std::string& header,
                                         const std::string& unit, unsigned int decimalPlaces,
                                         double value);
    virtual void SendAsyncLogResultDouble(const std::string& block, unsigned int kind,
                                          const std::string& tag, const std::string& header,
                                          const std::string& unit, unsigned int decimalPlaces,
                                          double value);
    virtual void SendSyncLogResultInt(const std::string& block, unsigned int kind,
                                      const std::string& tag, const std::string& header,
                                      const std::string& unit, int value);
    virtual void SendAsyncLogResultInt(const std::string& block, unsigned int kind,
                                       const std::string& tag, const std::string& header,
                                       const std::string& unit, int value);
    virtual void SendSyncLogResultByte(const std::string& block, unsigned int kind,
                                       const std::string& tag, const std::string& header,
                                       const std::string& unit, std::uint8_t value);
    virtual void SendAsyncLogResultByte(const std::string& block, unsigned int kind,
                                        const std::string& tag, const std::string& header,
                                        const std::string& unit, std::uint8_t value);
    virtual double SendSyncGetPathLoss(const std::string& block, const std::string& path,
                                       double frequency, double value);

    // Messages to other blocks. A reply is a whole record, or nullopt for none.
    virtual std::optional<RecordBytes> WaitForAsyncReply(const std::string& block,
                                                         const std::string& port);
    virtual std::optional<RecordBytes> WaitForAnyAsyncReply(const std::string& block);
    virtual std::optional<RecordBytes>
    SendSyncMsg(const std::string& block, const std::string& port, const std::string& functionId);
    virtual std::optional<RecordBytes> SendSyncMsgData(const std::string& block,
                                                       const std::string& port,
                                                       const std::string& functionId,
                                                       RecordView record);
    virtual std::optional<RecordBytes> SendSyncMsgString(const std::string& block,
                                                         const std::string& port,
                                                         const std::string& functionId,
                                                         const std::string& text);
    virtual void SendAsyncMsg(const std::string& block, const std::string& port,
                              const std::string& functionId);
    virtual void SendAsyncMsgData(const std::string& block, const std::string& port,
                                  const std::string& functionId, RecordView record);
    virtual void SendAsyncMsgString(const std::string& block, const std::string& port,
                                    const std::string& functionId, const std::string& text);
    virtual void SendAsyncReplyMsg(const std::string& block, const std::string& port,
                                   const std::string& functionId);
    virtual void SendAsyncReplyMsgData(const std::string& block, const std::string& port,
                                       const std::string& functionId, RecordView record);
    virtual void SendAsyncReplyMsgString(const std::string& block, const std::string& port,
                                         const std::string& functionId, const std::string& text);

    // Replies to the block function being served (an empty record: none).
    virtual void SendReplyMsg(const std::string& block, ReplyToken token, const std::string& route,
                              RecordView record);
    virtual void SendReplyMsgData(const std::string& block, ReplyToken token,
                                  const std::string& route, RecordView record);
    virtual void SendReplyMsgString(const std::string& block, ReplyToken token,
                                    const std::string& route, const std::string& text);

    // Traces
    virtual int CreateTrace(const std::string& name);
    virtual void DeleteTrace(int trace);
    virtual void SetTraceUnitLine(int trace, const std::string& line);
    virtual void SetTraceHeaderLine(int trace, const std::string& line);
    virtual void AddTraceCommentLine(int trace, const std::string& line);
    virtual void AddTraceColumnFromStringUnit(int trace, const std::string& values, char separator,
                                              const std::string& name, const std::string& unit,
                                              int column);
    virtual void SendAsyncLogTrace(const std::string& block, const std::string& tag, int trace,
                                   std::uint8_t kind, const std::string& text);

    // Timers
    virtual int CreateTimer();
    virtual int CreateTimerManual(int timer);
    virtual void DeleteTimer(int timer);
    virtual void DeleteTimerManual(int timer);
    virtual void StartTimer(int timer);
    virtual void StartTimerManual(int timer);
    virtual void StopTimer(int timer);
    virtual void StopTimerManual(int timer);
    virtual double GetElapsedTime(int timer);
    virtual double GetElapsedTimeManual(int timer);
    virtual double GetElapsedTimeMs(int timer);
    virtual double GetElapsedTimeMsManual(int timer);

    // Touchstone readers
    virtual int SnpCreateReader();
    virtual void SnpDeleteSnpReader(int reader);
    virtual int SnpReadFile(int reader, const std::string& path);
    virtual double SnpGetAbsValue(int reader, const std::string& parameter, double frequency,
                                  int portOut, int portIn);
    virtual double SnpGetPhase(int reader, const std::string& parameter, double frequency,
                               int portOut, int portIn);
    virtual ComplexValue SnpGetComplexValue(int reader, const std::string& parameter,
                                            double frequency, int portOut, int portIn);

    // Device parameters
    virtual bool GetForceCommand(const std::string& block);
    virtual void SetForceCommand(const std::string& block, bool force);
    virtual void SetDirtyAllParameters(int conn);
    virtual void SetDeviceParamDouble(int conn, const std::string& name, double value);
    virtual void SetDeviceParamInt(int conn, const std::string& name, int value);
    virtual void SetDeviceParamBool(int conn, const std::string& name, bool value);
    virtual void SetDeviceParamChar(int conn, const std::string& name, char value);
    virtual void SetDeviceParamByte(int conn, const std::string& name, std::uint8_t value);
    virtual void SetDeviceParamCharPtr(int conn, const std::string& name,
                                       std::uint64_t lengthWithNul, const std::string& value);
    virtual void SetDeviceParamDirtyFlag(int conn, const std::string& name, bool dirty);
    virtual double GetDeviceParamDouble(int conn, const std::string& name);
    virtual int GetDeviceParamInt(int conn, const std::string& name);
    virtual bool GetDeviceParamBool(int conn, const std::string& name);
    virtual char GetDeviceParamChar(int conn, const std::string& name);
    virtual std::uint8_t GetDeviceParamByte(int conn, const std::string& name);
    virtual std::string GetDeviceParamCharPtr(int conn, const std::string& name);
    virtual bool GetDeviceParamDirtyFlag(int conn, const std::string& name);
    virtual Flagged<double> GetDeviceParamDouble1(int conn, const std::string& name);
    virtual Flagged<int> GetDeviceParamInt1(int conn, const std::string& name);
    virtual Flagged<bool> GetDeviceParamBool1(int conn, const std::string& name);
    virtual Flagged<char> GetDeviceParamChar1(int conn, const std::string& name);
    virtual Flagged<std::uint8_t> GetDeviceParamByte1(int conn, const std::string& name);
    virtual Flagged<std::string> GetDeviceParamCharPtr1(int conn, const std::string& name);

    // VISA sessions
    virtual VisaOpened VisaOpenConn(const std::string& resource, const std::string& block,
                                    int timeoutMs);
    virtual int VisaCloseConn(int conn);
    virtual VisaText VisaQueryConn(int conn, const std::string& command, int mode);
    virtual VisaText VisaReadConn(int conn, int mode);
    // text holds the bytes read.
    virtual VisaText VisaReadConnBinary(int conn, int length);
    // declaredLength is the length the block passed; -1 means data is a text.
    // Views into the request message: a file sent as one command is not copied.
    virtual int VisaWriteConn(int conn, int declaredLength, std::string_view data);
    virtual int VisaWriteAndWaitTillDone(int conn, std::string_view command, int timeoutMs,
                                         bool flag);
    virtual int VisaGetStatus(int conn);
    virtual void VisaResetStatus(int conn);
    virtual bool VisaCheckOption(int conn, const std::string& option);
    virtual std::string VisaGetSavedErrors(int conn, int mode);
    virtual int VisaSaveErrorQueue(int conn);
    virtual std::string VisaGetResource(int conn);
    virtual int VisaConnSetAttr(int conn, std::uint32_t attribute, std::uint64_t value);
    virtual VisaAttribute VisaConnGetAttr(int conn, std::uint32_t attribute);
    virtual int VisaGetSession(int conn);
    virtual int VisaGetBufferSize(int conn);
    virtual std::string VisaGetBuffer(int conn, int size);
};

} // namespace Varnock::Runtime::Link
