#pragma once

#include "common/ComChannelApi.h"
#include "common/Export.h"
#include "common/RuntimeWrapperBase.h"
#include "common/link/CallTable.h"
#include "common/link/RuntimeCallCodec.h"
#include "common/platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Tollmark::Varnock::Common
{

// The runtime wrapper of a block that runs in the surrogate host: every
// runtime call goes as one request and one answer over the runtime-call
// channel, and a receive thread serves the block-function channel, on which
// the runtime asks the block to execute a function, check itself, catch or stop.
class VARNOCK_EXPORT RuntimeWrapperComChannel : public RuntimeWrapperBase
{
public:
    // Finds the block's own loaded library (blockTypeName plus the library
    // suffix), loads the channel library, opens both channels and starts the
    // receive thread. The three texts are taken over.
    RuntimeWrapperComChannel(BlockBase* block, std::string blockTypeName,
                             std::string blockChannelName, std::string runtimeChannelName);
    // Sends StopThreadRunner, closes both channels and joins the receive
    // thread. Never throws: failures are written to standard error.
    ~RuntimeWrapperComChannel() override;

    // Option 0 of each channel, read at construction.
    const std::string& BlockChannelInfo() const { return blockChannelInfo; }
    const std::string& RuntimeChannelInfo() const { return runtimeChannelInfo; }

    // Throws StdException with the channel's error text when result is negative.
    void CheckChannelResult(ComChannel::Handle handle, int result, const char* context);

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
    class Answer;

    // One runtime call: the request framed from the table row of id, written,
    // and its answer read and checked. A failure answer is released and
    // raised as std::runtime_error with the runtime's text.
    Answer Call(Link::CallId id, std::initializer_list<Link::FieldValue> fields);
    void WriteRequest(const Link::CallSpec& row, std::span<const Link::FieldValue> fields);
    Answer ReadAnswer(Link::CallId id, Link::AnswerKind kind);
    void FreeRuntimeAnswer();

    // The receive loop (ComChannelReceiveLoop.cpp).
    void ExecuteBlockFunctionExcept();
    void ExecuteBlockFunction(bool afterFault);
    // Builds the answer to one request; throws what becomes a failure answer.
    std::vector<std::uint8_t> AnswerRequest(Link::Bytes request, bool& stopped);
    std::vector<std::uint8_t> ExecuteFunction(Link::Bytes request);
    std::vector<std::uint8_t> CheckBlockAnswer();
    std::vector<std::uint8_t> CatchAnswer();
    // Writes an answer on the block-function channel and releases the request.
    void WriteBlockAnswer(const std::vector<std::uint8_t>& answer);

    void StopRuntimeThread() noexcept;

    // Channel library entry points.
    ComChannel::InitChannelFn initChannel = nullptr;
    ComChannel::CloseChannelFn closeChannel = nullptr;
    ComChannel::WriteDataFn writeData = nullptr;
    ComChannel::WriteDataPartsFn writeDataParts = nullptr; // null: a library without it
    ComChannel::ReadDataFn readData = nullptr;
    ComChannel::GetChannelOptionFn getChannelOption = nullptr;
    ComChannel::FreeChannelMemoryFn freeChannelMemory = nullptr;
    // Block library entry points (DeleteUserBlock is looked up, never called).
    ComChannel::ReceiveMessageUserCallbackFn receiveMessageUserCallback = nullptr;
    ComChannel::CatchFn catchEntry = nullptr;
    ComChannel::CheckBlockFn checkBlockEntry = nullptr;
    ComChannel::DeleteUserBlockFn deleteUserBlock = nullptr;
    ComChannel::Handle runtimeChannel = nullptr;
    ComChannel::Handle blockChannel = nullptr;
    Platform::LibraryHandle blockModule = nullptr;
    Platform::LibraryHandle channelModule = nullptr;
    std::string blockChannelInfo;
    std::string runtimeChannelInfo;
    bool debugShown = false;
    std::unique_ptr<std::thread> receiveThread;

    // Fixed for the block's life; copied at construction so that the receive
    // thread never reads them from a block still being constructed.
    std::string blockName;
    std::string blockLabel;
    std::string threadName;
    // Optional export of the block library: the parameter record size of a function.
    ComChannel::ParameterRecordSizeFn parameterRecordSize = nullptr;

    // Held by the receive thread while it uses blockChannel between reads; the
    // destructor takes it to close the channel, so the thread never touches a
    // closed handle.
    std::mutex blockChannelUse;
    bool blockChannelClosed = false;
};

} // namespace Tollmark::Varnock::Common
