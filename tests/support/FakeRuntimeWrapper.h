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
    FakeDeviceParamStore& DeviceParams() { return params_; }

    // ---- The wrapper's operations ----
    VARNOCK_RUNTIME_WRAPPER_OVERRIDES

private:
    void Record(std::string name, std::vector<std::string> args,
                std::vector<unsigned char> record = {});
    // Records a call and answers the scripted result of its return type.
    template <class R> R Recorded(const char* name, std::vector<std::string> args);
    int NextStatus(const std::string& operation, int conn);
    int IntResult(const std::string& operation, int fallback) const;
    double DoubleResult(const std::string& operation) const;
    bool BoolResult(const std::string& operation, bool fallback) const;
    std::string TextResult(const std::string& operation) const;
    void* TakeRecord(const std::string& operation);
    std::string AnswerFor(int conn, const std::string& command);

    mutable std::mutex lock_;
    std::vector<RecordedCall> calls_;
    std::function<void(const RecordedCall&)> onCall_;
    std::map<std::string, std::function<void()>> failures_;

    std::map<std::string, std::string> answers_;
    std::map<std::string, std::deque<std::string>> queuedAnswers_;
    std::map<unsigned long, unsigned long long> attributes_;
    std::map<std::string, double> pathLosses_;
    std::string defaultAnswer_;
    std::deque<std::string> readAnswers_;
    std::vector<char> binaryAnswer_;
    std::deque<std::vector<char>> queuedBinaryAnswers_;
    std::map<std::string, int> statuses_;
    std::map<std::string, std::deque<int>> queuedStatuses_;
    int nextConnId_ = 1;
    std::map<int, std::string> resources_;
    std::map<int, std::string> lastWritten_;
    std::map<int, int> connStatus_;
    std::set<std::string> options_;
    std::string savedErrors_;

    std::map<std::string, int> intResults_;
    std::map<std::string, double> doubleResults_;
    std::map<std::string, bool> boolResults_;
    std::map<std::string, std::string> textResults_;
    std::map<int, std::string> paths_;
    std::map<std::string, std::deque<void*>> records_;
    int nextTraceId_ = 1;
    int nextTimerId_ = 1;
    int nextReaderId_ = 1;
    int scpiDebugLevel_ = 0;
    std::string firmwareVersion_;

    FakeDeviceParamStore params_;
};

} // namespace Tollmark::Varnock::Testing
