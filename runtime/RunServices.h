#pragma once

#include "runtime/Console.h"
#include "runtime/SimulatorProcess.h"
#include "runtime/VisaDiagnostics.h"
#include "runtime/link/RuntimeCallHandler.h"
#include "runtime/procedure/BlockCatalogue.h"
#include "runtime/procedure/Procedure.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/services/DeviceParamStore.h"
#include "runtime/services/PathLossTable.h"
#include "runtime/services/SnpReaders.h"
#include "runtime/services/TimerStore.h"
#include "runtime/services/TraceStore.h"
#include "runtime/visa/VisaSessionManager.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// Everything the runtime does for the calls of its blocks: logs, results,
// traces, timers, Touchstone readers, path losses, device parameters, the
// generator stand-in and the VISA sessions. One object serves every
// instance of a run; each instance's calls arrive on that instance's serving
// thread, so everything here is safe for concurrent calls.
class RunServices : public Link::RuntimeCallHandler
{
public:
    // The path table comes by value and is kept in paths_, so it does not depend on the caller's
    // copy. The runner builds it afresh from the procedure for this constructor.
    RunServices(Console& console, ResultsStore& results, const Procedure& procedure,
                const BlockCatalogue& catalogue, PathLossTable paths);

    // The simulated analyzer that `sim` resources stand for (may be null).
    void SetSimulator(const SimulatorProcess* simulator) { simulator_ = simulator; }
    // The call context stamped on the results of a block's running call.
    void SetCurrentCall(const std::string& block, const CallContext& context);
    // The block function of `block` has ended: the traces it logged go.
    void CallEnded(const std::string& block) { traces_.ReleaseLogged(block); }
    // Traces the run holds (created and not yet deleted or released).
    std::size_t TracesHeld() { return traces_.Count(); }
    void SetGenerator(const GeneratorSettings& settings);
    Visa::VisaSessionManager& Visa() { return visa_; }
    // Every VISA operation with its times into folder/<block>.log.
    void TraceIo(const std::filesystem::path& folder) { diagnostics_.TraceInto(folder); }
    std::vector<InstrumentIdentity> Instruments() { return diagnostics_.Instruments(); }
    // The last failed VISA operation of a block's running step, or "".
    std::string LastVisaFailure(const std::string& block)
    {
        return diagnostics_.LastFailure(block);
    }
    // The first error (level 1) a block logged since its running call began,
    // or "" (errors expected in emulation aside); cleared as it is taken.
    std::string TakeStepError(const std::string& block);
    // Set by a block's SequencerAbort: the run ends as failed.
    bool SequencerAbortRequested() const { return sequencerAbort_; }

    // Runtime state
    std::string GetTestProcedureName() override;
    // Takes no block name, unlike the log level below: scpiDebugLevel_ is a single value for the
    // whole run.
    int GetGlobalScpiDebugLevel() override;
    void SetGlobalScpiDebugLevel(int level) override;
    // Asked for by block in spite of its name; BlockState has a log level for each instance.
    int GetGlobalLogLevel(const std::string& block) override;
    void SetBlockLogLevel(const std::string& block, int level) override;
    std::string GetPath(int kind) override;
    std::string GetFirmwareVersion(const std::string& block) override;
    void SetFirmwareVersion(const std::string& block, const std::string& version) override;
    // Reaches the runner through SequencerAbortRequested: the running step is then recorded as
    // failed even if its function reports success, and no further step is started.
    void SequencerAbort(const std::string& block, int reason) override;
    void WaitAll(const std::string& block) override;
    void SetDutFolderName(const std::string& block, const std::string& folder) override;
    bool RemoteCopy(const std::string& block, const std::string& source, const std::string& host,
                    const std::string& third) override;

    // Logs and results
    void SendLogExecution(const std::string& block, const std::string& text) override;
    void SendLogConsole(const std::string& block, int level, const std::string& text) override;
    void SendSyncLogResult(const std::string& block, unsigned int kind, const std::string& tag,
                           const std::string& header, const std::string& unit,
                           const std::string& value) override;
    void SendSyncLogResultDouble(const std::string& block, unsigned int kind,
                                 const std::string& tag, const std::string& header,
                                 const std::string& unit, unsigned int decimalPlaces,
                                 double value) override;
    void SendSyncLogResultInt(const std::string& block, unsigned int kind, const std::string& tag,
                              const std::string& header, const std::string& unit,
                              int value) override;
    void SendSyncLogResultByte(const std::string& block, unsigned int kind, const std::string& tag,
                               const std::string& header, const std::string& unit,
                               std::uint8_t value) override;
    double SendSyncGetPathLoss(const std::string& block, const std::string& path, double frequency,
                               double value) override;

    // Messages to other blocks: the generator stand-in answers on its port.
    std::optional<Link::RecordBytes> SendSyncMsgData(const std::string& block,
                                                     const std::string& port,
                                                     const std::string& functionId,
                                                     Link::RecordView record) override;
    void SendAsyncMsgData(const std::string& block, const std::string& port,
                          const std::string& functionId, Link::RecordView record) override;
    void SendAsyncReplyMsgData(const std::string& block, const std::string& port,
                               const std::string& functionId, Link::RecordView record) override;
    // The result is optional, so a caller has to deal with there being no reply to hand over.
    std::optional<Link::RecordBytes> WaitForAsyncReply(const std::string& block,
                                                       const std::string& port) override;
    std::optional<Link::RecordBytes> WaitForAnyAsyncReply(const std::string& block) override;

    // Traces
    int CreateTrace(const std::string& name) override;
    // Traces are named by the integer from CreateTrace, since block and trace live in different
    // processes and no pointer could pass between them.
    void DeleteTrace(int trace) override;
    void SetTraceUnitLine(int trace, const std::string& line) override;
    void SetTraceHeaderLine(int trace, const std::string& line) override;
    void AddTraceCommentLine(int trace, const std::string& line) override;
    void AddTraceColumnFromStringUnit(int trace, const std::string& values, char separator,
                                      const std::string& name, const std::string& unit,
                                      int column) override;
    void SendAsyncLogTrace(const std::string& block, const std::string& tag, int trace,
                           std::uint8_t kind, const std::string& text) override;

    // Timers
    int CreateTimer() override;
    // Takes a timer number from the caller, where CreateTimer takes none and returns one. The
    // other timer calls come in the same two forms.
    int CreateTimerManual(int timer) override;
    void DeleteTimer(int timer) override;
    void DeleteTimerManual(int timer) override;
    void StartTimer(int timer) override;
    void StartTimerManual(int timer) override;
    void StopTimer(int timer) override;
    void StopTimerManual(int timer) override;
    double GetElapsedTime(int timer) override;
    double GetElapsedTimeManual(int timer) override;
    double GetElapsedTimeMs(int timer) override;
    double GetElapsedTimeMsManual(int timer) override;

    // Touchstone readers
    int SnpCreateReader() override;
    void SnpDeleteSnpReader(int reader) override;
    int SnpReadFile(int reader, const std::string& path) override;
    double SnpGetAbsValue(int reader, const std::string& parameter, double frequency, int portOut,
                          int portIn) override;
    double SnpGetPhase(int reader, const std::string& parameter, double frequency, int portOut,
                       int portIn) override;
    Link::ComplexValue SnpGetComplexValue(int reader, const std::string& parameter,
                                          double frequency, int portOut, int portIn) override;

    // Device parameters
    bool GetForceCommand(const std::string& block) override;
    void SetForceCommand(const std::string& block, bool force) override;
    void SetDirtyAllParameters(int conn) override;
    // A parameter is addressed by connection id and name together, and the setter's type has to be
    // chosen by the caller.
    void SetDeviceParamDouble(int conn, const std::string& name, double value) override;
    void SetDeviceParamInt(int conn, const std::string& name, int value) override;
    void SetDeviceParamBool(int conn, const std::string& name, bool value) override;
    void SetDeviceParamChar(int conn, const std::string& name, char value) override;
    void SetDeviceParamByte(int conn, const std::string& name, std::uint8_t value) override;
    void SetDeviceParamCharPtr(int conn, const std::string& name, std::uint64_t lengthWithNul,
                               const std::string& value) override;
    void SetDeviceParamDirtyFlag(int conn, const std::string& name, bool dirty) override;
    double GetDeviceParamDouble(int conn, const std::string& name) override;
    int GetDeviceParamInt(int conn, const std::string& name) override;
    bool GetDeviceParamBool(int conn, const std::string& name) override;
    char GetDeviceParamChar(int conn, const std::string& name) override;
    std::uint8_t GetDeviceParamByte(int conn, const std::string& name) override;
    std::string GetDeviceParamCharPtr(int conn, const std::string& name) override;
    bool GetDeviceParamDirtyFlag(int conn, const std::string& name) override;
    // The getters ending in 1 return the value wrapped in Link::Flagged, so that one call brings
    // back both the value and its flag.
    Link::Flagged<double> GetDeviceParamDouble1(int conn, const std::string& name) override;
    Link::Flagged<int> GetDeviceParamInt1(int conn, const std::string& name) override;
    Link::Flagged<bool> GetDeviceParamBool1(int conn, const std::string& name) override;
    Link::Flagged<char> GetDeviceParamChar1(int conn, const std::string& name) override;
    Link::Flagged<std::uint8_t> GetDeviceParamByte1(int conn, const std::string& name) override;
    Link::Flagged<std::string> GetDeviceParamCharPtr1(int conn, const std::string& name) override;

    // VISA sessions
    Link::VisaOpened VisaOpenConn(const std::string& resource, const std::string& block,
                                  int timeoutMs) override;
    int VisaCloseConn(int conn) override;
    Link::VisaText VisaQueryConn(int conn, const std::string& command, int mode) override;
    Link::VisaText VisaReadConn(int conn, int mode) override;
    Link::VisaText VisaReadConnBinary(int conn, int length) override;
    // The declared length travels apart from the data, whose view has a size of its own, so the
    // two can differ. The view does not own its bytes: whatever is needed after the call must be
    // copied.
    int VisaWriteConn(int conn, int declaredLength, std::string_view data) override;
    int VisaWriteAndWaitTillDone(int conn, std::string_view command, int timeoutMs,
                                 bool flag) override;
    int VisaGetStatus(int conn) override;
    void VisaResetStatus(int conn) override;
    bool VisaCheckOption(int conn, const std::string& option) override;
    std::string VisaGetSavedErrors(int conn, int mode) override;
    int VisaSaveErrorQueue(int conn) override;
    std::string VisaGetResource(int conn) override;
    int VisaConnSetAttr(int conn, std::uint32_t attribute, std::uint64_t value) override;
    Link::VisaAttribute VisaConnGetAttr(int conn, std::uint32_t attribute) override;
    int VisaGetSession(int conn) override;
    int VisaGetBufferSize(int conn) override;
    std::string VisaGetBuffer(int conn, int size) override;

private:
    struct BlockState
    {
        bool emulation = false;
        int logLevel = 3;
        std::string firmware;
        CallContext context;
        std::string stepError; // the first error logged during the running call
    };
    // Returns a reference into blocks_. Entries of a std::map stay where they are when others are
    // added, so the reference remains valid, but the state behind it is still shared between
    // threads.
    BlockState& Block(const std::string& block);
    // Returns a context by value, so the caller can log with it without holding on to the shared
    // BlockState.
    ResultContext ContextOf(const std::string& block);
    // Takes the value as text, so a number has to be formatted before it gets here.
    void LogResult(const std::string& block, unsigned int kind, const std::string& tag,
                   const std::string& header, const std::string& unit, const std::string& value);
    // The request is a view and the reply owns its bytes, so the reply can be kept after the
    // request is gone.
    Link::RecordBytes GeneratorReply(Link::RecordView request);
    // Emulated and real connections share the same plain int ids, so a call that is given only an
    // id needs this test to tell them apart.
    bool Emulated(int conn);

    Console& console_;
    ResultsStore& results_;
    const Procedure& procedure_;
    const BlockCatalogue& catalogue_;
    PathLossTable paths_;
    DeviceParamStore params_;
    TraceStore traces_;
    TimerStore timers_;
    SnpReaders readers_;
    Visa::VisaSessionManager visa_;
    // Must stay declared after visa_ and console_: members are built in the order of declaration,
    // and this one is built from both. Destruction in reverse order also ends the diagnostics
    // before the manager they refer to.
    VisaDiagnostics diagnostics_{console_, visa_};
    // Not owned. It stays null when the procedure does not use the simulator, and the runner sets
    // it only once the simulator is listening.
    const SimulatorProcess* simulator_ = nullptr;

    // The containers and plain values below can be reached from several serving threads at once.
    // Neither std::map nor std::set allows one thread to insert while another reads, so a new
    // member here needs the same care.
    std::mutex mutex_;
    // Keyed by instance name, not by block type: two instances of one type have separate log
    // levels, firmware texts and call contexts.
    std::map<std::string, BlockState> blocks_;
    GeneratorSettings generator_;
    // A map holds one record for each pair of strings, so two replies under the same pair cannot
    // both wait here.
    std::map<std::pair<std::string, std::string>, Link::RecordBytes> pendingReplies_;
    std::set<int> emulatedConnections_;
    int nextEmulatedConnection_ = 1'000'000; // apart from the VISA layer's ids
    int scpiDebugLevel_ = 0;
    std::filesystem::path dutFolder_;
    // Atomic because a block's serving thread sets it while the runner's thread reads it through
    // SequencerAbortRequested, which takes no lock.
    std::atomic<bool> sequencerAbort_{false};
};

} // namespace Tollmark::Varnock::Runtime
