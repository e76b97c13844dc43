#pragma once

// The framework part of every block, between its interfaces and the generated
// definition class.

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
    VARNOCK_RUNTIME_STATE_CALLS(VARNOCK_CALL_OVERRIDE)

    // ISending: the log forms filter by the block's console level first
#define VARNOCK_CONSOLE_OVERRIDE(name, printfParameters, formatIndex, firstArg, parameters, ...)   \
    VARNOCK_PRINTF(formatIndex, firstArg) void name printfParameters override;                     \
    void name parameters override;
    VARNOCK_CONSOLE_CALLS(VARNOCK_CONSOLE_OVERRIDE)
#undef VARNOCK_CONSOLE_OVERRIDE
    VARNOCK_SENDING_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_TRACE_CALLS(VARNOCK_CALL_OVERRIDE)
    // ITimer: block-local timers, and the runtime's ...Manual timers
    VARNOCK_TIMER_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_SNP_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_DEVICE_PARAM_CALLS(VARNOCK_CALL_OVERRIDE)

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
    static constexpr int kDefaultVisaTimeoutMs = 2000;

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
