#pragma once

#include "common/Export.h"
#include "common/RuntimeWrapperBase.h"

#include <string>
#include <vector>

namespace Tollmark::Varnock::Common
{

// The wrapper for a block loaded where no runtime is present: every operation
// throws FunctionNotSupportedException naming itself and has no side effect.
class VARNOCK_EXPORT RuntimeWrapperCustomer : public RuntimeWrapperBase
{
public:
    explicit RuntimeWrapperCustomer(BlockBase* block);
    ~RuntimeWrapperCustomer() override = default;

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
    [[noreturn]] static void NotSupported(const char* operation);
};

} // namespace Tollmark::Varnock::Common
