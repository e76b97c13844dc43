#pragma once

// A recording, scriptable stand-in for the runtime behind a block.
//
//   auto fake = std::make_unique<FakeRuntimeWrapper>();
//   FakeRuntimeWrapper& runtime = *fake;
//   runtime.SetAnswer("*IDN?", "ZR9,100,2.30\n");
//   TestBlock block(MakeInstanceInfo({.wrapper = fake.release()})); // the block owns it
//   ... exercise the block ...
//   EXPECT_EQ(runtime.CountOf("VisaQueryConn"), 1u);
//
// Every call is recorded with its interface operation name (all overloads
// share one name) and its arguments as texts: integers in decimal, doubles in
// their shortest round-trip form, bools "true"/"false", texts as they are, a
// null text "(null)". Record arguments are kept as bytes (header included)
// in RecordedCall::record; a reply handle is shown as the decimal value of
// its 8-byte token ("null" for a null handle). Variadic log forms record the
// formatted text. Output-only arguments (buffers, pointers written to) are
// not recorded.

#include "common/FormattingRuntimeWrapper.h"
#include "tests/support/FakeDeviceParamStore.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Testing
{

struct RecordedCall
{
    std::string name;
    std::vector<std::string> args;
    std::vector<unsigned char> record; // bytes of a record argument, header included
};

class FakeRuntimeWrapper : public Common::FormattingRuntimeWrapper
{
public:
    FakeRuntimeWrapper();
    ~FakeRuntimeWrapper() override;

    FakeRuntimeWrapper(const FakeRuntimeWrapper&) = delete;
    FakeRuntimeWrapper& operator=(const FakeRuntimeWrapper&) = delete;

    // ---- What happened ----
    std::vector<RecordedCall> Calls() const;
    std::vector<RecordedCall> CallsNamed(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    std::size_t CountOf(const std::string& name) const;
    void ClearCalls();
    // Texts of SendLogConsole and SendSyncLogConsole calls, in order.
    std::vector<std::string> ConsoleTexts() const;
    // Texts of SendLogExecution calls, in order.
    std::vector<std::string> ExecutionTexts() const;
    // Called (outside the fake's lock) with every call right after it is recorded.
    void SetOnCall(std::function<void(const RecordedCall&)> observer);

    // ---- VISA script ----
    // The answer of VisaQueryConn(command) and of a VisaReadConn whose
    // connection last wrote command (VisaWriteConn). Keep the line feed.
    void SetAnswer(const std::string& command, const std::string& reply);
    // A one-shot answer for command, used before the SetAnswer one; several
    // queued answers are used oldest first (an error queue read until empty).
    void QueueAnswer(const std::string& command, const std::string& reply);
    // Answer when no other rule gives one (initially "").
    void SetDefaultAnswer(const std::string& reply);
    // Answers taken, oldest first, by VisaReadConn before any other rule.
    void QueueReadAnswer(const std::string& reply);
    // Bytes returned by VisaReadConnBinary (up to the length asked for, if positive).
    void SetBinaryAnswer(std::vector<char> bytes);
    // Bytes for the next VisaReadConnBinary only; queued answers come first, oldest first.
    void QueueBinaryAnswer(std::vector<char> bytes);
    // Status returned by every later call of a VISA operation (default 0).
    void SetStatus(const std::string& operation, int status);
    // Status returned by the next call only; queued statuses come first.
    void QueueStatus(const std::string& operation, int status);
    // Id handed out by the next VisaOpenConn (ids then count up; first id 1).
    void SetNextConnId(int id);
    // Value VisaConnGetAttr writes for an attribute (unscripted: 0).
    void SetAttribute(unsigned long attribute, unsigned long long value);
    // Options for which VisaCheckOption answers true.
    void AddOption(const std::string& option);
    // Text returned by VisaGetSavedErrors and VisaReadUntilBufferEmpty.
    void SetSavedErrors(const std::string& text);
    // Resource text of a connection as VisaOpenConn received it (before the timeout).
    std::string ResourceOf(int conn) const;
    // VisaGetStatus answers, unless scripted with SetStatus/QueueStatus, the
    // most recent negative status any operation returned on the connection,
    // kept until VisaResetStatus or VisaCloseConn.

    // ---- Other results ----
    // Result of operations returning int / double / bool / text, by
    // operation name (e.g. "GetGlobalLogLevel", "SendSyncGetPathLoss",
    // "RemoteCopy", "GetTestProcedureName"). Unscripted: 0, 0.0, true for
    // RemoteCopy and false otherwise, "". SnpGetComplexValue writes the
    // "SnpGetComplexValueReal" and "SnpGetComplexValueImaginary" results;
    // VisaGetSession answers the connection id unless scripted. CreateTrace, CreateTimerManual and
    // SnpCreateReader count up from 1 unless scripted.
    void SetIntResult(const std::string& operation, int value);
    void SetDoubleResult(const std::string& operation, double value);
    void SetBoolResult(const std::string& operation, bool value);
    void SetTextResult(const std::string& operation, const std::string& value);
    // SendSyncGetPathLoss answer for one path (others: the "SendSyncGetPathLoss" result).
    void SetPathLoss(const std::string& path, double loss);
    // GetPath(kind); unscripted kinds answer "".
    void SetPath(int kind, const std::string& path);
    // A record (payload address, malloc'd like every record) returned by the
    // next call of operation (SendSyncMsg, SendSyncMsgData, SendSyncMsgString,
    // WaitForAsyncReply, WaitForAnyAsyncReply). The fake owns it until then;
    // without one these return null.
    void QueueRecord(const std::string& operation, void* record);
    // The runtime's SCPI debug level and firmware text are plain state set by
    // their setters (initially 0 and "").

    // ---- Failures ----
    // Every later call of operation is recorded and then throws std::runtime_error(message).
    void FailOn(const std::string& operation, const std::string& message);
    // Every later call of operation is recorded and then runs thrower (which should throw).
    void FailOn(const std::string& operation, std::function<void()> thrower);
    void ClearFailures();

    // ---- Device parameters ----
    // GetDeviceParam...(conn, name, flag) returns the dirty flag in flag.
    FakeDeviceParamStore& DeviceParams() { return params; }

    // ---- The wrapper's operations ----
    // IRuntimeWrapper
    std::string GetTestProcedureName() override;
    int GetGlobalScpiDebugLevel() override;
    void SetGlobalScpiDebugLevel(int level) override;
    int GetGlobalLogLevel() override;
    void SetBlockLogLevel(int level) override;
    std::string GetPath(int kind) override;
    std::string GetFirmwareVersion() override;
    void SetFirmwareVersion(std::string version) override;
    void SequencerAbort(int reason) override;
    void WaitAll() override;
    void WaitDebug() override;
    void WaitDebugOnce() override;
    void SetDutFolderName(const std::string& folderName) override;
    bool RemoteCopy(const char* first, const char* second, const char* third) override;

    // ISending (the printf forms are FormattingRuntimeWrapper's)
    using FormattingRuntimeWrapper::SendLogConsole;
    using FormattingRuntimeWrapper::SendLogExecution;
    using FormattingRuntimeWrapper::SendSyncLogConsole;
    void SendLogExecution(const std::string& text) override;
    void SendLogConsole(int level, int colour, const std::string& text) override;
    void SendLogConsole(int level, const std::string& text) override;
    void SendSyncLogConsole(int level, int colour, const std::string& text) override;
    void SendSyncLogConsole(int level, const std::string& text) override;
    void SendSyncLogResult(unsigned int resultKind, const char* resultHeader,
                           const char* resultUnit, const char* value) override;
    void SendAsyncLogResult(unsigned int resultKind, const char* resultHeader,
                            const char* resultUnit, const char* value) override;
    void SendSyncLogResultDouble(unsigned int resultKind, const char* resultHeader,
                                 const char* resultUnit, unsigned int decimalPlaces,
                                 double value) override;
    void SendAsyncLogResultDouble(unsigned int resultKind, const char* resultHeader,
                                  const char* resultUnit, unsigned int decimalPlaces,
                                  double value) override;
    void SendSyncLogResultInt(unsigned int resultKind, const char* resultHeader,
                              const char* resultUnit, int value) override;
    void SendAsyncLogResultInt(unsigned int resultKind, const char* resultHeader,
                               const char* resultUnit, int value) override;
    void SendSyncLogResultByte(unsigned int resultKind, const char* resultHeader,
                               const char* resultUnit, unsigned char value) override;
    void SendAsyncLogResultByte(unsigned int resultKind, const char* resultHeader,
                                const char* resultUnit, unsigned char value) override;
    double SendSyncGetPathLoss(const char* path, double frequency, double value) override;
    double SendSyncGetPathLoss(const std::string& path, double frequency, double value) override;
    void* WaitForAsyncReply(const std::string& port) override;
    void* WaitForAnyAsyncReply() override;
    void* SendSyncMsg(std::string port, std::string functionId) override;
    void* SendSyncMsgData(std::string port, std::string functionId, void* record) override;
    void* SendSyncMsgString(std::string port, std::string functionId, std::string text) override;
    void SendSyncSetDutFolderName(const char* folderName) override;
    void SendAsyncMsg(std::string port, std::string functionId) override;
    void SendAsyncMsgData(std::string port, std::string functionId, void* record) override;
    void SendAsyncMsgString(std::string port, std::string functionId, std::string text) override;
    void SendAsyncReplyMsg(std::string port, std::string functionId) override;
    void SendAsyncReplyMsgData(std::string port, std::string functionId, void* record) override;
    void SendAsyncReplyMsgString(std::string port, std::string functionId,
                                 std::string text) override;
    void SendReplyMsg(void*& replyHandle, std::string replyRoute, void* record) override;
    void SendReplyMsgData(void*& replyHandle, std::string replyRoute, void* record) override;
    void SendReplyMsgString(void*& replyHandle, std::string replyRoute, std::string text) override;
    void FreeMessageRuntime(void* record) override;

    // ITrace
    int CreateTrace(const std::string& name) override;
    void DeleteTrace(int traceId) override;
    void SetTraceUnitLine(int traceId, const std::string& line) override;
    void SetTraceHeaderLine(int traceId, const std::string& line) override;
    void AddTraceCommentLine(int traceId, const std::string& line) override;
    void AddTraceColumnFromVector(int traceId, const std::vector<std::string>& values,
                                  const std::string& name, const std::string& unit,
                                  int column) override;
    void AddTraceColumnFromVector(int traceId, const std::vector<std::string>& values,
                                  const std::string& name) override;
    void AddTraceColumnFromString(int traceId, const std::string& values, char separator,
                                  const std::string& name, const std::string& unit) override;
    void AddTraceColumnFromString(int traceId, const std::string& values, char separator,
                                  const std::string& name) override;
    void AddTraceColumnFromStringUnit(int traceId, const char* values, char separator,
                                      const char* name, const char* unit, int column) override;
    void SendAsyncLogTrace(int traceId, unsigned char kind, std::string text) override;

    // ITimer
    int CreateTimer() override;
    int CreateTimerManual(int timer) override;
    void DeleteTimer(int id) override;
    void DeleteTimerManual(int id) override;
    void StartTimer(int id) override;
    void StartTimerManual(int id) override;
    void StopTimer(int id) override;
    void StopTimerManual(int id) override;
    double GetElapsedTime(int id) override;
    double GetElapsedTimeManual(int id) override;
    double GetElapsedTimeMs(int id) override;
    double GetElapsedTimeMsManual(int id) override;

    // ISnp
    int SnpCreateReader() override;
    void SnpDeleteSnpReader(int reader) override;
    double SnpGetAbsValue(int reader, const char* parameter, double frequency, int portOut,
                          int portIn) override;
    void SnpGetComplexValue(int reader, const char* parameter, double frequency, int portOut,
                            int portIn, double& real, double& imaginary) override;
    double SnpGetPhase(int reader, const char* parameter, double frequency, int portOut,
                       int portIn) override;
    int SnpReadFile(int reader, const char* path) override;

    // IDeviceParam
    bool GetForceCommand() override;
    void SetForceCommand(bool force) override;
    void SetDirtyAllParameters(int conn) override;
    void SetDeviceParamDouble(int conn, const char* name, double value) override;
    void SetDeviceParamBool(int conn, const char* name, bool value) override;
    void SetDeviceParamCharPtr(int conn, const char* name, std::size_t lengthWithNul,
                               std::string value) override;
    void SetDeviceParamInt(int conn, const char* name, int value) override;
    void SetDeviceParamChar(int conn, const char* name, char value) override;
    void SetDeviceParamByte(int conn, const char* name, unsigned char value) override;
    double GetDeviceParamDouble(int conn, const char* name) override;
    double GetDeviceParamDouble(int conn, const char* name, bool& flag) override;
    bool GetDeviceParamBool(int conn, const char* name) override;
    bool GetDeviceParamBool(int conn, const char* name, bool& flag) override;
    void GetDeviceParamCharPtr(int conn, const char* name, char* buffer) override;
    void GetDeviceParamCharPtr(int conn, const char* name, bool& flag, char* buffer) override;
    int GetDeviceParamInt(int conn, const char* name) override;
    int GetDeviceParamInt(int conn, const char* name, bool& flag) override;
    char GetDeviceParamChar(int conn, const char* name) override;
    char GetDeviceParamChar(int conn, const char* name, bool& flag) override;
    unsigned char GetDeviceParamByte(int conn, const char* name) override;
    unsigned char GetDeviceParamByte(int conn, const char* name, bool& flag) override;
    bool GetDeviceParamDirtyFlag(int conn, const char* name) override;
    void SetDeviceParamDirtyFlag(int conn, const char* name, bool dirty) override;

    // IVisaInternal
    int VisaOpenConn(const char* resource, int* connId, int timeoutMs) override;
    int VisaCloseConn(int conn) override;
    int VisaQueryConn(int conn, const char* command, char** reply, int mode) override;
    char* VisaReadConnBinary(int conn, int* length, int* status) override;
    int VisaReadConn(int conn, char** reply, int mode) override;
    int VisaWriteConn(int conn, const char* data, int length) override;
    int VisaWriteAndWaitTillDone(int conn, const char* command, int timeoutMs, bool flag) override;
    int VisaGetStatus(int conn) override;
    void VisaResetStatus(int conn) override;
    bool VisaCheckOption(int conn, const char* option) override;
    void VisaGetSavedErrors(int conn, char** text, int mode) override;
    int VisaSaveErrorQueue(int conn) override;
    void VisaGetResource(int conn, char** text) override;
    int VisaConnSetAttr(int conn, unsigned long attribute, unsigned long long value) override;
    int VisaConnGetAttr(int conn, unsigned long attribute, unsigned long long* value) override;
    int VisaGetSession(int conn) override;
    void VisaReadUntilBufferEmpty(int conn, std::string& text) override;

private:
    void Record(std::string name, std::vector<std::string> args,
                std::vector<unsigned char> record = {});
    int NextStatus(const std::string& operation, int conn);
    int IntResult(const std::string& operation, int fallback) const;
    double DoubleResult(const std::string& operation) const;
    bool BoolResult(const std::string& operation, bool fallback) const;
    std::string TextResult(const std::string& operation) const;
    void* TakeRecord(const std::string& operation);
    std::string AnswerFor(int conn, const std::string& command);

    mutable std::mutex lock;
    std::vector<RecordedCall> calls;
    std::function<void(const RecordedCall&)> onCall;
    std::map<std::string, std::function<void()>> failures;

    std::map<std::string, std::string> answers;
    std::map<std::string, std::deque<std::string>> queuedAnswers;
    std::map<unsigned long, unsigned long long> attributes;
    std::map<std::string, double> pathLosses;
    std::string defaultAnswer;
    std::deque<std::string> readAnswers;
    std::vector<char> binaryAnswer;
    std::deque<std::vector<char>> queuedBinaryAnswers;
    std::map<std::string, int> statuses;
    std::map<std::string, std::deque<int>> queuedStatuses;
    int nextConnId = 1;
    std::map<int, std::string> resources;
    std::map<int, std::string> lastWritten;
    std::map<int, int> connStatus;
    std::set<std::string> options;
    std::string savedErrors;

    std::map<std::string, int> intResults;
    std::map<std::string, double> doubleResults;
    std::map<std::string, bool> boolResults;
    std::map<std::string, std::string> textResults;
    std::map<int, std::string> paths;
    std::map<std::string, std::deque<void*>> records;
    int nextTraceId = 1;
    int nextTimerId = 1;
    int nextReaderId = 1;
    int scpiDebugLevel = 0;
    std::string firmwareVersion;

    FakeDeviceParamStore params;
};

} // namespace Tollmark::Varnock::Testing
