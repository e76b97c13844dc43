#pragma once

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzerWorker;

// The analyzer block: every block function hands its record to the worker,
// which holds the instrument sequences, and turns the answer into the reply.
// The worker exists from Init until Close (or the block's end).
class B_DeviceTMAnalyzer : public B_DeviceTMAnalyzerDefinition
{
public:
    explicit B_DeviceTMAnalyzer(Tollmark::Varnock::Common::BlockInstanceDllInfo info);
    ~B_DeviceTMAnalyzer() override;

    // The block functions below hide the typed call wrappers of the same
    // names; keep those callable for chaining block functions in-process.
    using B_DeviceTMAnalyzerDefinition::AmplitudeSettings;
    using B_DeviceTMAnalyzerDefinition::CheckErrors;
    using B_DeviceTMAnalyzerDefinition::CheckOption;
    using B_DeviceTMAnalyzerDefinition::Close;
    using B_DeviceTMAnalyzerDefinition::CopyFiles;
    using B_DeviceTMAnalyzerDefinition::ExecuteQ27;
    using B_DeviceTMAnalyzerDefinition::ExecuteQ27NoUpdate;
    using B_DeviceTMAnalyzerDefinition::ExecuteQ27WithUpdate;
    using B_DeviceTMAnalyzerDefinition::GetLastQ27AcqMode;
    using B_DeviceTMAnalyzerDefinition::GetSweepTimeFactor;
    using B_DeviceTMAnalyzerDefinition::Init;
    using B_DeviceTMAnalyzerDefinition::InitImm;
    using B_DeviceTMAnalyzerDefinition::InitQ27;
    using B_DeviceTMAnalyzerDefinition::LogErrorQueue;
    using B_DeviceTMAnalyzerDefinition::MeasureEvm;
    using B_DeviceTMAnalyzerDefinition::MeasureHarmonics;
    using B_DeviceTMAnalyzerDefinition::Open;
    using B_DeviceTMAnalyzerDefinition::PrintIdentity;
    using B_DeviceTMAnalyzerDefinition::Q27Settings;
    using B_DeviceTMAnalyzerDefinition::ReadErrorQueue;
    using B_DeviceTMAnalyzerDefinition::ReadPxdB;
    using B_DeviceTMAnalyzerDefinition::Reset;
    using B_DeviceTMAnalyzerDefinition::SaveTrace;
    using B_DeviceTMAnalyzerDefinition::SCPIQuery;
    using B_DeviceTMAnalyzerDefinition::SCPIRead;
    using B_DeviceTMAnalyzerDefinition::SCPIWrite;
    using B_DeviceTMAnalyzerDefinition::SCPIWriteTillDone;
    using B_DeviceTMAnalyzerDefinition::SetModelOrder;
    using B_DeviceTMAnalyzerDefinition::SetOutputLoss;
    using B_DeviceTMAnalyzerDefinition::SetQ27AcqMode;
    using B_DeviceTMAnalyzerDefinition::SettlingTime;
    using B_DeviceTMAnalyzerDefinition::SpectrumACLR;
    using B_DeviceTMAnalyzerDefinition::TransferFile;

    // Init, identity and instrument basics (B_DeviceTMAnalyzerBasics.cpp)
    ReplyInitTypePtr Init(InitTypePtr& parameter) override;
    ReplyPrintIdentityTypePtr PrintIdentity(PrintIdentityTypePtr& parameter) override;
    ReplyOpenTypePtr Open(OpenTypePtr& parameter) override;
    ReplyCloseTypePtr Close(CloseTypePtr& parameter) override;
    ReplyResetTypePtr Reset(ResetTypePtr& parameter) override;
    ReplyInitImmTypePtr InitImm(InitImmTypePtr& parameter) override;
    ReplyCheckOptionTypePtr CheckOption(CheckOptionTypePtr& parameter) override;

    // Output loss and settling time (B_DeviceTMAnalyzerOutputLoss.cpp)
    ReplySetOutputLossTypePtr SetOutputLoss(SetOutputLossTypePtr& parameter) override;
    ReplySettlingTimeTypePtr SettlingTime(SettlingTimeTypePtr& parameter) override;

    // SCPI pass-through (B_DeviceTMAnalyzerScpi.cpp)
    ReplySCPIWriteTillDoneTypePtr SCPIWriteTillDone(SCPIWriteTillDoneTypePtr& parameter) override;
    ReplySCPIWriteTypePtr SCPIWrite(SCPIWriteTypePtr& parameter) override;
    ReplySCPIReadTypePtr SCPIRead(SCPIReadTypePtr& parameter) override;
    ReplySCPIQueryTypePtr SCPIQuery(SCPIQueryTypePtr& parameter) override;

    // Error queue (B_DeviceTMAnalyzerErrorQueue.cpp)
    ReplyCheckErrorsTypePtr CheckErrors(CheckErrorsTypePtr& parameter) override;
    ReplyReadErrorQueueTypePtr ReadErrorQueue(ReadErrorQueueTypePtr& parameter) override;
    ReplyLogErrorQueueTypePtr LogErrorQueue(LogErrorQueueTypePtr& parameter) override;

    // Not available yet (B_DeviceTMAnalyzerPending.cpp)
    ReplyInitQ27TypePtr InitQ27(InitQ27TypePtr& parameter) override;
    ReplyCopyFilesTypePtr CopyFiles(CopyFilesTypePtr& parameter) override;
    ReplyReadPxdBTypePtr ReadPxdB(ReadPxdBTypePtr& parameter) override;
    ReplyQ27SettingsTypePtr Q27Settings(Q27SettingsTypePtr& parameter) override;
    ReplyExecuteQ27TypePtr ExecuteQ27(ExecuteQ27TypePtr& parameter) override;
    ReplyExecuteQ27WithUpdateTypePtr
    ExecuteQ27WithUpdate(ExecuteQ27WithUpdateTypePtr& parameter) override;
    ReplyExecuteQ27NoUpdateTypePtr
    ExecuteQ27NoUpdate(ExecuteQ27NoUpdateTypePtr& parameter) override;
    ReplySetQ27AcqModeTypePtr SetQ27AcqMode(SetQ27AcqModeTypePtr& parameter) override;
    ReplyGetLastQ27AcqModeTypePtr GetLastQ27AcqMode(GetLastQ27AcqModeTypePtr& parameter) override;
    ReplyGetSweepTimeFactorTypePtr
    GetSweepTimeFactor(GetSweepTimeFactorTypePtr& parameter) override;
    ReplyMeasureEvmTypePtr MeasureEvm(MeasureEvmTypePtr& parameter) override;
    ReplyMeasureHarmonicsTypePtr MeasureHarmonics(MeasureHarmonicsTypePtr& parameter) override;
    ReplyAmplitudeSettingsTypePtr AmplitudeSettings(AmplitudeSettingsTypePtr& parameter) override;
    ReplySpectrumACLRTypePtr SpectrumACLR(SpectrumACLRTypePtr& parameter) override;
    ReplySetModelOrderTypePtr SetModelOrder(SetModelOrderTypePtr& parameter) override;
    ReplySaveTraceTypePtr SaveTrace(SaveTraceTypePtr& parameter) override;
    ReplyTransferFileTypePtr TransferFile(TransferFileTypePtr& parameter) override;

    // Self-check and abort notification (B_DeviceTMAnalyzerChecks.cpp)
    Tollmark::Varnock::Common::MessagePtr<Tollmark::Varnock::Common::Internal::ReplyCheckBlockType>
    CheckBlock(std::string blockName) override;
    Tollmark::Varnock::Common::MessagePtr<Tollmark::Varnock::Common::Internal::ReplyCatchType>
    Catch(std::string blockName) override;

    // The firmware version in an identity answer; empty (and an error line
    // naming the text after the last comma) when it holds no number.
    std::string ExtractFirmwareVersion(const std::string& identity);
    // Whether the firmware of the named analyzer family is one the block was
    // released for, logging the update and newer-version warnings.
    bool CheckFirmwareVersion(const std::string& deviceName, const std::string& version);

    // Throws a standard exception with the result tag and the request to add
    // Init to the test procedure when there is no worker.
    void EnsureWorker();

    // The worker, or null before Init and after a successful Close.
    B_DeviceTMAnalyzerWorker* GetWorker() const { return worker.get(); }

private:
    // Closes the standard connection of the worker being replaced (when it
    // is open) and destroys it.
    void RetireWorker();

    std::unique_ptr<B_DeviceTMAnalyzerWorker> worker;
    std::uint32_t initTimer = 0;
    std::uint32_t spareTimer = 0;
};

} // namespace TM_B_DeviceTMAnalyzer
