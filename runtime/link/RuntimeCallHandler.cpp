#include "runtime/link/RuntimeCallHandler.h"

namespace Varnock::Runtime::Link
{

CallNotServed::CallNotServed(const std::string& callName)
    : std::runtime_error("Runtime call " + callName + " is not served by this runtime")
{
}

std::string RuntimeCallHandler::GetTestProcedureName()
{
    throw CallNotServed("GetTestProcedureName");
}

int RuntimeCallHandler::GetGlobalScpiDebugLevel()
{
    throw CallNotServed("GetGlobalScpiDebugLevel");
}

void RuntimeCallHandler::SetGlobalScpiDebugLevel(int /*level*/)
{
    throw CallNotServed("SetGlobalScpiDebugLevel");
}

int RuntimeCallHandler::GetGlobalLogLevel(const std::string& /*block*/)
{
    throw CallNotServed("GetGlobalLogLevel");
}

void RuntimeCallHandler::SetBlockLogLevel(const std::string& /*block*/, int /*level*/)
{
    throw CallNotServed("SetBlockLogLevel");
}

std::string RuntimeCallHandler::GetPath(int /*kind*/)
{
    throw CallNotServed("GetPath");
}

std::string RuntimeCallHandler::GetFirmwareVersion(const std::string& /*block*/)
{
    throw CallNotServed("GetFirmwareVersion");
}

void RuntimeCallHandler::SetFirmwareVersion(const std::string& /*block*/,
                                            const std::string& /*version*/)
{
    throw CallNotServed("SetFirmwareVersion");
}

void RuntimeCallHandler::SequencerAbort(const std::string& /*block*/, int /*reason*/)
{
    throw CallNotServed("SequencerAbort");
}

void RuntimeCallHandler::WaitAll(const std::string& /*block*/)
{
    throw CallNotServed("WaitAll");
}

void RuntimeCallHandler::SetDutFolderName(const std::string& /*block*/,
                                          const std::string& /*folder*/)
{
    throw CallNotServed("SetDutFolderName");
}

void RuntimeCallHandler::SendSyncSetDutFolderName(const std::string& block,
                                                  const std::string& folder)
{
    SetDutFolderName(block, folder);
}

bool RuntimeCallHandler::RemoteCopy(const std::string& /*block*/, const std::string& /*first*/,
                                    const std::string& /*second*/, const std::string& /*third*/)
{
    throw CallNotServed("RemoteCopy");
}

void RuntimeCallHandler::SendLogExecution(const std::string& /*block*/, const std::string& /*text*/)
{
    throw CallNotServed("SendLogExecution");
}

void RuntimeCallHandler::SendLogConsole(const std::string& /*block*/, int /*level*/,
                                        const std::string& /*text*/)
{
    throw CallNotServed("SendLogConsole");
}

void RuntimeCallHandler::SendSyncLogConsole(const std::string& block, int level,
                                            const std::string& text)
{
    SendLogConsole(block, level, text);
}

void RuntimeCallHandler::SendLogConsoleColor(const std::string& block, int level, int colour,
                                             const std::string& text)
{
    (void)colour;
    SendLogConsole(block, level, text);
}

void RuntimeCallHandler::SendSyncLogConsoleColor(const std::string& block, int level, int colour,
                                                 const std::string& text)
{
    SendLogConsoleColor(block, level, colour, text);
}

void RuntimeCallHandler::SendSyncLogResult(const std::string& /*block*/, unsigned int /*kind*/,
                                           const std::string& /*tag*/,
                                           const std::string& /*header*/,
                                           const std::string& /*unit*/,
                                           const std::string& /*value*/)
{
    throw CallNotServed("SendSyncLogResult");
}

void RuntimeCallHandler::SendAsyncLogResult(const std::string& block, unsigned int kind,
                                            const std::string& tag, const std::string& header,
                                            const std::string& unit, const std::string& value)
{
    SendSyncLogResult(block, kind, tag, header, unit, value);
}

void RuntimeCallHandler::SendSyncLogResultDouble(const std::string& /*block*/,
                                                 unsigned int /*kind*/, const std::string& /*tag*/,
                                                 const std::string& /*header*/,
                                                 const std::string& /*unit*/,
                                                 unsigned int /*decimalPlaces*/, double /*value*/)
{
    throw CallNotServed("SendSyncLogResultDouble");
}

void RuntimeCallHandler::SendAsyncLogResultDouble(const std::string& block, unsigned int kind,
                                                  const std::string& tag, const std::string& header,
                                                  const std::string& unit,
                                                  unsigned int decimalPlaces, double value)
{
    SendSyncLogResultDouble(block, kind, tag, header, unit, decimalPlaces, value);
}

void RuntimeCallHandler::SendSyncLogResultInt(const std::string& /*block*/, unsigned int /*kind*/,
                                              const std::string& /*tag*/,
                                              const std::string& /*header*/,
                                              const std::string& /*unit*/, int /*value*/)
{
    throw CallNotServed("SendSyncLogResultInt");
}

void RuntimeCallHandler::SendAsyncLogResultInt(const std::string& block, unsigned int kind,
                                               const std::string& tag, const std::string& header,
                                               const std::string& unit, int value)
{
    SendSyncLogResultInt(block, kind, tag, header, unit, value);
}

void RuntimeCallHandler::SendSyncLogResultByte(const std::string& /*block*/, unsigned int /*kind*/,
                                               const std::string& /*tag*/,
                                               const std::string& /*header*/,
                                               const std::string& /*unit*/, std::uint8_t /*value*/)
{
    throw CallNotServed("SendSyncLogResultByte");
}

void RuntimeCallHandler::SendAsyncLogResultByte(const std::string& block, unsigned int kind,
                                                const std::string& tag, const std::string& header,
                                                const std::string& unit, std::uint8_t value)
{
    SendSyncLogResultByte(block, kind, tag, header, unit, value);
}

double RuntimeCallHandler::SendSyncGetPathLoss(const std::string& /*block*/,
                                               const std::string& /*path*/, double /*frequency*/,
                                               double /*value*/)
{
    throw CallNotServed("SendSyncGetPathLoss");
}

std::optional<RecordBytes> RuntimeCallHandler::WaitForAsyncReply(const std::string& /*block*/,
                                                                 const std::string& /*port*/)
{
    throw CallNotServed("WaitForAsyncReply");
}

std::optional<RecordBytes> RuntimeCallHandler::WaitForAnyAsyncReply(const std::string& /*block*/)
{
    throw CallNotServed("WaitForAnyAsyncReply");
}

std::optional<RecordBytes> RuntimeCallHandler::SendSyncMsg(const std::string& /*block*/,
                                                           const std::string& /*port*/,
                                                           const std::string& /*functionId*/)
{
    throw CallNotServed("SendSyncMsg");
}

std::optional<RecordBytes> RuntimeCallHandler::SendSyncMsgData(const std::string& /*block*/,
                                                               const std::string& /*port*/,
                                                               const std::string& /*functionId*/,
                                                               RecordView /*record*/)
{
    throw CallNotServed("SendSyncMsgData");
}

std::optional<RecordBytes> RuntimeCallHandler::SendSyncMsgString(const std::string& /*block*/,
                                                                 const std::string& /*port*/,
                                                                 const std::string& /*functionId*/,
                                                                 const std::string& /*text*/)
{
    throw CallNotServed("SendSyncMsgString");
}

void RuntimeCallHandler::SendAsyncMsg(const std::string& /*block*/, const std::string& /*port*/,
                                      const std::string& /*functionId*/)
{
    throw CallNotServed("SendAsyncMsg");
}

void RuntimeCallHandler::SendAsyncMsgData(const std::string& /*block*/, const std::string& /*port*/,
                                          const std::string& /*functionId*/, RecordView /*record*/)
{
    throw CallNotServed("SendAsyncMsgData");
}

void RuntimeCallHandler::SendAsyncMsgString(const std::string& /*block*/,
                                            const std::string& /*port*/,
                                            const std::string& /*functionId*/,
                                            const std::string& /*text*/)
{
    throw CallNotServed("SendAsyncMsgString");
}

void RuntimeCallHandler::SendAsyncReplyMsg(const std::string& /*block*/,
                                           const std::string& /*port*/,
                                           const std::string& /*functionId*/)
{
    throw CallNotServed("SendAsyncReplyMsg");
}

void RuntimeCallHandler::SendAsyncReplyMsgData(const std::string& /*block*/,
                                               const std::string& /*port*/,
                                               const std::string& /*functionId*/,
                                               RecordView /*record*/)
{
    throw CallNotServed("SendAsyncReplyMsgData");
}

void RuntimeCallHandler::SendAsyncReplyMsgString(const std::string& /*block*/,
                                                 const std::string& /*port*/,
                                                 const std::string& /*functionId*/,
                                                 const std::string& /*text*/)
{
    throw CallNotServed("SendAsyncReplyMsgString");
}

void RuntimeCallHandler::SendReplyMsg(const std::string& /*block*/, ReplyToken /*token*/,
                                      const std::string& /*route*/, RecordView /*record*/)
{
}

void RuntimeCallHandler::SendReplyMsgData(const std::string& /*block*/, ReplyToken /*token*/,
                                          const std::string& /*route*/, RecordView /*record*/)
{
}

void RuntimeCallHandler::SendReplyMsgString(const std::string& /*block*/, ReplyToken /*token*/,
                                            const std::string& /*route*/,
                                            const std::string& /*text*/)
{
}

int RuntimeCallHandler::CreateTrace(const std::string& /*name*/)
{
    throw CallNotServed("CreateTrace");
}

void RuntimeCallHandler::DeleteTrace(int /*trace*/)
{
    throw CallNotServed("DeleteTrace");
}

void RuntimeCallHandler::SetTraceUnitLine(int /*trace*/, const std::string& /*line*/)
{
    throw CallNotServed("SetTraceUnitLine");
}

void RuntimeCallHandler::SetTraceHeaderLine(int /*trace*/, const std::string& /*line*/)
{
    throw CallNotServed("SetTraceHeaderLine");
}

void RuntimeCallHandler::AddTraceCommentLine(int /*trace*/, const std::string& /*line*/)
{
    throw CallNotServed("AddTraceCommentLine");
}

void RuntimeCallHandler::AddTraceColumnFromStringUnit(int /*trace*/, const std::string& /*values*/,
                                                      char /*separator*/,
                                                      const std::string& /*name*/,
                                                      const std::string& /*unit*/, int /*column*/)
{
    throw CallNotServed("AddTraceColumnFromStringUnit");
}

void RuntimeCallHandler::SendAsyncLogTrace(const std::string& /*block*/, const std::string& /*tag*/,
                                           int /*trace*/, std::uint8_t /*kind*/,
                                           const std::string& /*text*/)
{
    throw CallNotServed("SendAsyncLogTrace");
}

int RuntimeCallHandler::CreateTimer()
{
    throw CallNotServed("CreateTimer");
}

int RuntimeCallHandler::CreateTimerManual(int /*timer*/)
{
    throw CallNotServed("CreateTimerManual");
}

void RuntimeCallHandler::DeleteTimer(int /*timer*/)
{
    throw CallNotServed("DeleteTimer");
}

void RuntimeCallHandler::DeleteTimerManual(int /*timer*/)
{
    throw CallNotServed("DeleteTimerManual");
}

void RuntimeCallHandler::StartTimer(int /*timer*/)
{
    throw CallNotServed("StartTimer");
}

void RuntimeCallHandler::StartTimerManual(int /*timer*/)
{
    throw CallNotServed("StartTimerManual");
}

void RuntimeCallHandler::StopTimer(int /*timer*/)
{
    throw CallNotServed("StopTimer");
}

void RuntimeCallHandler::StopTimerManual(int /*timer*/)
{
    throw CallNotServed("StopTimerManual");
}

double RuntimeCallHandler::GetElapsedTime(int /*timer*/)
{
    throw CallNotServed("GetElapsedTime");
}

double RuntimeCallHandler::GetElapsedTimeManual(int /*timer*/)
{
    throw CallNotServed("GetElapsedTimeManual");
}

double RuntimeCallHandler::GetElapsedTimeMs(int /*timer*/)
{
    throw CallNotServed("GetElapsedTimeMs");
}

double RuntimeCallHandler::GetElapsedTimeMsManual(int /*timer*/)
{
    throw CallNotServed("GetElapsedTimeMsManual");
}

int RuntimeCallHandler::SnpCreateReader()
{
    throw CallNotServed("SnpCreateReader");
}

void RuntimeCallHandler::SnpDeleteSnpReader(int /*reader*/)
{
    throw CallNotServed("SnpDeleteSnpReader");
}

int RuntimeCallHandler::SnpReadFile(int /*reader*/, const std::string& /*path*/)
{
    throw CallNotServed("SnpReadFile");
}

double RuntimeCallHandler::SnpGetAbsValue(int /*reader*/, const std::string& /*parameter*/,
                                          double /*frequency*/, int /*portOut*/, int /*portIn*/)
{
    throw CallNotServed("SnpGetAbsValue");
}

double RuntimeCallHandler::SnpGetPhase(int /*reader*/, const std::string& /*parameter*/,
                                       double /*frequency*/, int /*portOut*/, int /*portIn*/)
{
    throw CallNotServed("SnpGetPhase");
}

ComplexValue RuntimeCallHandler::SnpGetComplexValue(int /*reader*/,
                                                    const std::string& /*parameter*/,
                                                    double /*frequency*/, int /*portOut*/,
                                                    int /*portIn*/)
{
    throw CallNotServed("SnpGetComplexValue");
}

bool RuntimeCallHandler::GetForceCommand(const std::string& /*block*/)
{
    throw CallNotServed("GetForceCommand");
}

void RuntimeCallHandler::SetForceCommand(const std::string& /*block*/, bool /*force*/)
{
    throw CallNotServed("SetForceCommand");
}

void RuntimeCallHandler::SetDirtyAllParameters(int /*conn*/)
{
    throw CallNotServed("SetDirtyAllParameters");
}

void RuntimeCallHandler::SetDeviceParamDouble(int /*conn*/, const std::string& /*name*/,
                                              double /*value*/)
{
    throw CallNotServed("SetDeviceParamDouble");
}

void RuntimeCallHandler::SetDeviceParamInt(int /*conn*/, const std::string& /*name*/, int /*value*/)
{
    throw CallNotServed("SetDeviceParamInt");
}

void RuntimeCallHandler::SetDeviceParamBool(int /*conn*/, const std::string& /*name*/,
                                            bool /*value*/)
{
    throw CallNotServed("SetDeviceParamBool");
}

void RuntimeCallHandler::SetDeviceParamChar(int /*conn*/, const std::string& /*name*/,
                                            char /*value*/)
{
    throw CallNotServed("SetDeviceParamChar");
}

void RuntimeCallHandler::SetDeviceParamByte(int /*conn*/, const std::string& /*name*/,
                                            std::uint8_t /*value*/)
{
    throw CallNotServed("SetDeviceParamByte");
}

void RuntimeCallHandler::SetDeviceParamCharPtr(int /*conn*/, const std::string& /*name*/,
                                               std::uint64_t /*lengthWithNul*/,
                                               const std::string& /*value*/)
{
    throw CallNotServed("SetDeviceParamCharPtr");
}

void RuntimeCallHandler::SetDeviceParamDirtyFlag(int /*conn*/, const std::string& /*name*/,
                                                 bool /*dirty*/)
{
    throw CallNotServed("SetDeviceParamDirtyFlag");
}

double RuntimeCallHandler::GetDeviceParamDouble(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamDouble");
}

int RuntimeCallHandler::GetDeviceParamInt(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamInt");
}

bool RuntimeCallHandler::GetDeviceParamBool(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamBool");
}

char RuntimeCallHandler::GetDeviceParamChar(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamChar");
}

std::uint8_t RuntimeCallHandler::GetDeviceParamByte(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamByte");
}

std::string RuntimeCallHandler::GetDeviceParamCharPtr(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamCharPtr");
}

bool RuntimeCallHandler::GetDeviceParamDirtyFlag(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamDirtyFlag");
}

Flagged<double> RuntimeCallHandler::GetDeviceParamDouble1(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamDouble1");
}

Flagged<int> RuntimeCallHandler::GetDeviceParamInt1(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamInt1");
}

Flagged<bool> RuntimeCallHandler::GetDeviceParamBool1(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamBool1");
}

Flagged<char> RuntimeCallHandler::GetDeviceParamChar1(int /*conn*/, const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamChar1");
}

Flagged<std::uint8_t> RuntimeCallHandler::GetDeviceParamByte1(int /*conn*/,
                                                              const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamByte1");
}

Flagged<std::string> RuntimeCallHandler::GetDeviceParamCharPtr1(int /*conn*/,
                                                                const std::string& /*name*/)
{
    throw CallNotServed("GetDeviceParamCharPtr1");
}

VisaOpened RuntimeCallHandler::VisaOpenConn(const std::string& /*resource*/,
                                            const std::string& /*block*/, int /*timeoutMs*/)
{
    throw CallNotServed("VisaOpenConn");
}

int RuntimeCallHandler::VisaCloseConn(int /*conn*/)
{
    throw CallNotServed("VisaCloseConn");
}

VisaText RuntimeCallHandler::VisaQueryConn(int /*conn*/, const std::string& /*command*/,
                                           int /*mode*/)
{
    throw CallNotServed("VisaQueryConn");
}

VisaText RuntimeCallHandler::VisaReadConn(int /*conn*/, int /*mode*/)
{
    throw CallNotServed("VisaReadConn");
}

VisaText RuntimeCallHandler::VisaReadConnBinary(int /*conn*/, int /*length*/)
{
    throw CallNotServed("VisaReadConnBinary");
}

int RuntimeCallHandler::VisaWriteConn(int /*conn*/, int /*declaredLength*/,
                                      std::string_view /*data*/)
{
    throw CallNotServed("VisaWriteConn");
}

int RuntimeCallHandler::VisaWriteAndWaitTillDone(int /*conn*/, std::string_view /*command*/,
                                                 int /*timeoutMs*/, bool /*flag*/)
{
    throw CallNotServed("VisaWriteAndWaitTillDone");
}

int RuntimeCallHandler::VisaGetStatus(int /*conn*/)
{
    throw CallNotServed("VisaGetStatus");
}

void RuntimeCallHandler::VisaResetStatus(int /*conn*/)
{
    throw CallNotServed("VisaResetStatus");
}

bool RuntimeCallHandler::VisaCheckOption(int /*conn*/, const std::string& /*option*/)
{
    throw CallNotServed("VisaCheckOption");
}

std::string RuntimeCallHandler::VisaGetSavedErrors(int /*conn*/, int /*mode*/)
{
    throw CallNotServed("VisaGetSavedErrors");
}

int RuntimeCallHandler::VisaSaveErrorQueue(int /*conn*/)
{
    throw CallNotServed("VisaSaveErrorQueue");
}

std::string RuntimeCallHandler::VisaGetResource(int /*conn*/)
{
    throw CallNotServed("VisaGetResource");
}

int RuntimeCallHandler::VisaConnSetAttr(int /*conn*/, std::uint32_t /*attribute*/,
                                        std::uint64_t /*value*/)
{
    throw CallNotServed("VisaConnSetAttr");
}

VisaAttribute RuntimeCallHandler::VisaConnGetAttr(int /*conn*/, std::uint32_t /*attribute*/)
{
    throw CallNotServed("VisaConnGetAttr");
}

int RuntimeCallHandler::VisaGetSession(int /*conn*/)
{
    throw CallNotServed("VisaGetSession");
}

int RuntimeCallHandler::VisaGetBufferSize(int /*conn*/)
{
    throw CallNotServed("VisaGetBufferSize");
}

std::string RuntimeCallHandler::VisaGetBuffer(int /*conn*/, int /*size*/)
{
    throw CallNotServed("VisaGetBuffer");
}

} // namespace Varnock::Runtime::Link
