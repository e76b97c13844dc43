#pragma once

#include "common/BlockInstanceDllInfo.h"
#include "common/Exceptions.h"
#include "common/Export.h"
#include "common/IBlockDefinitionBase.h"
#include "common/IRuntimeWrapper.h"
#include "common/ISending.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tollmark::Varnock::Common
{

class BlockTimer;

// The framework part of every block: identity from the instance record, the
// console filter, block-local timers, the call-context values, the explicit-id
// VISA operations with emulation, and forwarding of every other service to the
// owned runtime wrapper under one lock. The VisaStd... operations stay pure.
class VARNOCK_EXPORT BlockBase : public IBlockDefinitionBase
{
public:
    explicit BlockBase(BlockInstanceDllInfo info);
    ~BlockBase() override;

    BlockBase(const BlockBase&) = delete;
    BlockBase& operator=(const BlockBase&) = delete;

    // Writes "\nERROR: ", the formatted text (at most 1023 characters) and a
    // line end to standard output, then throws BlockException with the text.
    [[noreturn]] static void ThrowBlockError(const char* format, ...)
        __attribute__((format(printf, 1, 2)));

    // The per-call texts, stored by the dispatch at the start of every call.
    void SetResultTag(std::string tag) { resultTag = std::move(tag); }
    void SetSpareText(std::string text) { spareText = std::move(text); }

    // The wrapper itself, for the few callers that bypass the runtime lock
    // (device-parameter accessors, the VisaResetStatus override).
    IRuntimeWrapper* GetRuntimeWrapper() const { return runtime.get(); }

    // IBlockBase
    std::string GetBlockName() override;
    std::string GetBlockTypeName() override;
    unsigned int GetContextWord0() override;
    unsigned int GetContextWord1() override;
    unsigned int GetContextWord2() override;
    unsigned char GetContextByte() override;
    unsigned int GetContextWord3() override;
    void SetContextWord0(unsigned int value) override;
    void SetContextWord1(unsigned int value) override;
    void SetContextWord2(unsigned int value) override;
    void SetContextByte(unsigned char value) override;
    void SetContextWord3(unsigned int value) override;
    unsigned int GetBlockLogLevel() override;

    // IBlockDefinitionBase
    std::string GetResultTag() override;
    std::string GetBlockLabel() override;
    std::string GetSpareText() override;
    bool GetEmulationMode() override;
    void SetEmulationMode(bool emulation) override;
    int VisaStdGetConnId() override;
    void VisaStdSetConnId(int connId) override;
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

    // ISending
    VARNOCK_PRINTF(2, 3) void SendLogExecution(const char* format, ...) override;
    void SendLogExecution(const std::string& text) override;
    VARNOCK_PRINTF(4, 5)
    void SendLogConsole(int level, int colour, const char* format, ...) override;
    void SendLogConsole(int level, int colour, const std::string& text) override;
    VARNOCK_PRINTF(3, 4) void SendLogConsole(int level, const char* format, ...) override;
    void SendLogConsole(int level, const std::string& text) override;
    VARNOCK_PRINTF(4, 5)
    void SendSyncLogConsole(int level, int colour, const char* format, ...) override;
    void SendSyncLogConsole(int level, int colour, const std::string& text) override;
    VARNOCK_PRINTF(3, 4) void SendSyncLogConsole(int level, const char* format, ...) override;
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

    // ITimer: block-local timers, and the runtime's ...Manual timers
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

    // IVisaApi, explicit connection ids (BlockBaseVisa.cpp); the VisaStd...
    // twins are left to the definition class.
    int VisaOpen(std::string resource, int* connId) override;
    int VisaClose(int conn) override;
    int VisaGetStatus(int conn, int emulationValue) override;
    void VisaResetStatus(int conn) override;
    int VisaWrite(int conn, const std::string& command) override;
    int VisaWriteBinary(int conn, const char* data, int length) override;
    int VisaRead(int conn, std::string& reply, int mode,
                 const std::string& emulationReply) override;
    int VisaReadBinary(int conn, int* length, char*& data, char* emulationData,
                       int emulationLength) override;
    int VisaQuery(int conn, const std::string& command, std::string& reply, int mode,
                  const std::string& emulationReply) override;
    int VisaWriteAndWaitTillDone(int conn, const std::string& command, int timeoutMs,
                                 bool flag) override;
    bool VisaCheckOption(int conn, const std::string& option, bool emulationValue) override;
    void VisaGetSavedErrors(int conn, std::string& errors, int mode,
                            const std::string& emulationErrors) override;
    int VisaSaveErrorQueue(int conn) override;
    void VisaGetResource(int conn, std::string& resource,
                         const std::string& emulationResource) override;
    int VisaSetAttr(int conn, unsigned long attribute, unsigned long long value) override;
    int VisaGetAttr(int conn, unsigned long attribute, unsigned long long* value,
                    unsigned long long emulationValue) override;
    int VisaGetSession(int conn) override;

    // Whether a console message of this level passes the block's filter.
    static bool PassesConsoleFilter(unsigned int blockLogLevel, int level);

    // Default VISA timeout when the resource string names none (or a bad one).
    static constexpr int DefaultVisaTimeoutMs = 2000;

protected:
    std::string resultTag;
    std::string blockName;
    std::string blockLabel;
    std::string spareText;
    std::string blockTypeName;
    int visaStdConnId = 0;
    bool emulationMode = false;
    unsigned int blockLogLevel = 0;
    unsigned int runtimeMode = 0;
    std::unique_ptr<IRuntimeWrapper> runtime;

private:
    // Runs fn on the wrapper with runtimeLock held.
    template <class Fn> decltype(auto) Forward(Fn&& fn);

    // Filter, then hand the text on as plain text; the caller holds runtimeLock.
    void LogConsoleLocked(int level, const std::string& text);
    // Emulation-mode trace of an instrument operation, when the debug level asks for it.
    bool ScpiDebugWanted();
    BlockTimer& FindTimer(int id); // caller holds timerLock

    std::mutex timerLock;
    std::unordered_map<int, std::unique_ptr<BlockTimer>> timers;
    struct CallContext
    {
        std::uint32_t word0 = 0;
        std::uint32_t word1 = 0;
        std::uint32_t word2 = 0;
        std::uint8_t byte = 0;
        std::uint32_t word3 = 0;
    } context;
    std::mutex runtimeLock;
};

} // namespace Tollmark::Varnock::Common
