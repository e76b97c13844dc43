#include "common/RuntimeWrapperCustomer.h"

#include "common/Exceptions.h"

#include <string>

namespace Tollmark::Varnock::Common
{

RuntimeWrapperCustomer::RuntimeWrapperCustomer(BlockBase* owner) : RuntimeWrapperBase(owner) {}

void RuntimeWrapperCustomer::NotSupported(const char* operation)
{
    throw FunctionNotSupportedException(
        std::string("Tollmark::Varnock::Common::RuntimeWrapperCustomer::") + operation);
}

// IRuntimeWrapper
std::string RuntimeWrapperCustomer::GetTestProcedureName()
{
    NotSupported("GetTestProcedureName");
}
int RuntimeWrapperCustomer::GetGlobalScpiDebugLevel()
{
    NotSupported("GetGlobalScpiDebugLevel");
}
void RuntimeWrapperCustomer::SetGlobalScpiDebugLevel(int)
{
    NotSupported("SetGlobalScpiDebugLevel");
}
int RuntimeWrapperCustomer::GetGlobalLogLevel()
{
    NotSupported("GetGlobalLogLevel");
}
void RuntimeWrapperCustomer::SetBlockLogLevel(int)
{
    NotSupported("SetBlockLogLevel");
}
std::string RuntimeWrapperCustomer::GetPath(int)
{
    NotSupported("GetPath");
}
std::string RuntimeWrapperCustomer::GetFirmwareVersion()
{
    NotSupported("GetFirmwareVersion");
}
void RuntimeWrapperCustomer::SetFirmwareVersion(std::string)
{
    NotSupported("SetFirmwareVersion");
}
void RuntimeWrapperCustomer::SequencerAbort(int)
{
    NotSupported("SequencerAbort");
}
void RuntimeWrapperCustomer::WaitAll()
{
    NotSupported("WaitAll");
}
void RuntimeWrapperCustomer::WaitDebug()
{
    NotSupported("WaitDebug");
}
void RuntimeWrapperCustomer::WaitDebugOnce()
{
    NotSupported("WaitDebugOnce");
}
void RuntimeWrapperCustomer::SetDutFolderName(const std::string&)
{
    NotSupported("SetDutFolderName");
}
bool RuntimeWrapperCustomer::RemoteCopy(const char*, const char*, const char*)
{
    NotSupported("RemoteCopy");
}

// ISending
void RuntimeWrapperCustomer::SendLogExecution(const std::string&)
{
    NotSupported("SendLogExecution");
}
void RuntimeWrapperCustomer::SendLogConsole(int, int, const std::string&)
{
    NotSupported("SendLogConsole");
}
void RuntimeWrapperCustomer::SendLogConsole(int, const std::string&)
{
    NotSupported("SendLogConsole");
}
void RuntimeWrapperCustomer::SendSyncLogConsole(int, int, const std::string&)
{
    NotSupported("SendSyncLogConsole");
}
void RuntimeWrapperCustomer::SendSyncLogConsole(int, const std::string&)
{
    NotSupported("SendSyncLogConsole");
}
void RuntimeWrapperCustomer::SendSyncLogResult(unsigned int, const char*, const char*, const char*)
{
    NotSupported("SendSyncLogResult");
}
void RuntimeWrapperCustomer::SendAsyncLogResult(unsigned int, const char*, const char*, const char*)
{
    NotSupported("SendAsyncLogResult");
}
void RuntimeWrapperCustomer::SendSyncLogResultDouble(unsigned int, const char*, const char*,
                                                     unsigned int, double)
{
    NotSupported("SendSyncLogResultDouble");
}
void RuntimeWrapperCustomer::SendAsyncLogResultDouble(unsigned int, const char*, const char*,
                                                      unsigned int, double)
{
    NotSupported("SendAsyncLogResultDouble");
}
void RuntimeWrapperCustomer::SendSyncLogResultInt(unsigned int, const char*, const char*, int)
{
    NotSupported("SendSyncLogResultInt");
}
void RuntimeWrapperCustomer::SendAsyncLogResultInt(unsigned int, const char*, const char*, int)
{
    NotSupported("SendAsyncLogResultInt");
}
void RuntimeWrapperCustomer::SendSyncLogResultByte(unsigned int, const char*, const char*,
                                                   unsigned char)
{
    NotSupported("SendSyncLogResultByte");
}
void RuntimeWrapperCustomer::SendAsyncLogResultByte(unsigned int, const char*, const char*,
                                                    unsigned char)
{
    NotSupported("SendAsyncLogResultByte");
}
double RuntimeWrapperCustomer::SendSyncGetPathLoss(const char*, double, double)
{
    NotSupported("SendSyncGetPathLoss");
}
double RuntimeWrapperCustomer::SendSyncGetPathLoss(const std::string&, double, double)
{
    NotSupported("SendSyncGetPathLoss");
}
void* RuntimeWrapperCustomer::WaitForAsyncReply(const std::string&)
{
    NotSupported("WaitForAsyncReply");
}
void* RuntimeWrapperCustomer::WaitForAnyAsyncReply()
{
    NotSupported("WaitForAnyAsyncReply");
}
void* RuntimeWrapperCustomer::SendSyncMsg(std::string, std::string)
{
    NotSupported("SendSyncMsg");
}
void* RuntimeWrapperCustomer::SendSyncMsgData(std::string, std::string, void*)
{
    NotSupported("SendSyncMsgData");
}
void* RuntimeWrapperCustomer::SendSyncMsgString(std::string, std::string, std::string)
{
    NotSupported("SendSyncMsgString");
}
void RuntimeWrapperCustomer::SendSyncSetDutFolderName(const char*)
{
    NotSupported("SendSyncSetDutFolderName");
}
void RuntimeWrapperCustomer::SendAsyncMsg(std::string, std::string)
{
    NotSupported("SendAsyncMsg");
}
void RuntimeWrapperCustomer::SendAsyncMsgData(std::string, std::string, void*)
{
    NotSupported("SendAsyncMsgData");
}
void RuntimeWrapperCustomer::SendAsyncMsgString(std::string, std::string, std::string)
{
    NotSupported("SendAsyncMsgString");
}
void RuntimeWrapperCustomer::SendAsyncReplyMsg(std::string, std::string)
{
    NotSupported("SendAsyncReplyMsg");
}
void RuntimeWrapperCustomer::SendAsyncReplyMsgData(std::string, std::string, void*)
{
    NotSupported("SendAsyncReplyMsgData");
}
void RuntimeWrapperCustomer::SendAsyncReplyMsgString(std::string, std::string, std::string)
{
    NotSupported("SendAsyncReplyMsgString");
}
void RuntimeWrapperCustomer::SendReplyMsg(void*&, std::string, void*)
{
    NotSupported("SendReplyMsg");
}
void RuntimeWrapperCustomer::SendReplyMsgData(void*&, std::string, void*)
{
    NotSupported("SendReplyMsgData");
}
void RuntimeWrapperCustomer::SendReplyMsgString(void*&, std::string, std::string)
{
    NotSupported("SendReplyMsgString");
}
void RuntimeWrapperCustomer::FreeMessageRuntime(void*)
{
    NotSupported("FreeMessageRuntime");
}

// ITrace
int RuntimeWrapperCustomer::CreateTrace(const std::string&)
{
    NotSupported("CreateTrace");
}
void RuntimeWrapperCustomer::DeleteTrace(int)
{
    NotSupported("DeleteTrace");
}
void RuntimeWrapperCustomer::SetTraceUnitLine(int, const std::string&)
{
    NotSupported("SetTraceUnitLine");
}
void RuntimeWrapperCustomer::SetTraceHeaderLine(int, const std::string&)
{
    NotSupported("SetTraceHeaderLine");
}
void RuntimeWrapperCustomer::AddTraceCommentLine(int, const std::string&)
{
    NotSupported("AddTraceCommentLine");
}
void RuntimeWrapperCustomer::AddTraceColumnFromVector(int, const std::vector<std::string>&,
                                                      const std::string&, const std::string&, int)
{
    NotSupported("AddTraceColumnFromVector");
}
void RuntimeWrapperCustomer::AddTraceColumnFromVector(int, const std::vector<std::string>&,
                                                      const std::string&)
{
    NotSupported("AddTraceColumnFromVector");
}
void RuntimeWrapperCustomer::AddTraceColumnFromString(int, const std::string&, char,
                                                      const std::string&, const std::string&)
{
    NotSupported("AddTraceColumnFromString");
}
void RuntimeWrapperCustomer::AddTraceColumnFromString(int, const std::string&, char,
                                                      const std::string&)
{
    NotSupported("AddTraceColumnFromString");
}
void RuntimeWrapperCustomer::AddTraceColumnFromStringUnit(int, const char*, char, const char*,
                                                          const char*, int)
{
    NotSupported("AddTraceColumnFromStringUnit");
}
void RuntimeWrapperCustomer::SendAsyncLogTrace(int, unsigned char, std::string)
{
    NotSupported("SendAsyncLogTrace");
}

// ITimer
int RuntimeWrapperCustomer::CreateTimer()
{
    NotSupported("CreateTimer");
}
int RuntimeWrapperCustomer::CreateTimerManual(int)
{
    NotSupported("CreateTimerManual");
}
void RuntimeWrapperCustomer::DeleteTimer(int)
{
    NotSupported("DeleteTimer");
}
void RuntimeWrapperCustomer::DeleteTimerManual(int)
{
    NotSupported("DeleteTimerManual");
}
void RuntimeWrapperCustomer::StartTimer(int)
{
    NotSupported("StartTimer");
}
void RuntimeWrapperCustomer::StartTimerManual(int)
{
    NotSupported("StartTimerManual");
}
void RuntimeWrapperCustomer::StopTimer(int)
{
    NotSupported("StopTimer");
}
void RuntimeWrapperCustomer::StopTimerManual(int)
{
    NotSupported("StopTimerManual");
}
double RuntimeWrapperCustomer::GetElapsedTime(int)
{
    NotSupported("GetElapsedTime");
}
double RuntimeWrapperCustomer::GetElapsedTimeManual(int)
{
    NotSupported("GetElapsedTimeManual");
}
double RuntimeWrapperCustomer::GetElapsedTimeMs(int)
{
    NotSupported("GetElapsedTimeMs");
}
double RuntimeWrapperCustomer::GetElapsedTimeMsManual(int)
{
    NotSupported("GetElapsedTimeMsManual");
}

// ISnp
int RuntimeWrapperCustomer::SnpCreateReader()
{
    NotSupported("SnpCreateReader");
}
void RuntimeWrapperCustomer::SnpDeleteSnpReader(int)
{
    NotSupported("SnpDeleteSnpReader");
}
double RuntimeWrapperCustomer::SnpGetAbsValue(int, const char*, double, int, int)
{
    NotSupported("SnpGetAbsValue");
}
void RuntimeWrapperCustomer::SnpGetComplexValue(int, const char*, double, int, int, double&,
                                                double&)
{
    NotSupported("SnpGetComplexValue");
}
double RuntimeWrapperCustomer::SnpGetPhase(int, const char*, double, int, int)
{
    NotSupported("SnpGetPhase");
}
int RuntimeWrapperCustomer::SnpReadFile(int, const char*)
{
    NotSupported("SnpReadFile");
}

// IDeviceParam
bool RuntimeWrapperCustomer::GetForceCommand()
{
    NotSupported("GetForceCommand");
}
void RuntimeWrapperCustomer::SetForceCommand(bool)
{
    NotSupported("SetForceCommand");
}
void RuntimeWrapperCustomer::SetDirtyAllParameters(int)
{
    NotSupported("SetDirtyAllParameters");
}
void RuntimeWrapperCustomer::SetDeviceParamDouble(int, const char*, double)
{
    NotSupported("SetDeviceParamDouble");
}
void RuntimeWrapperCustomer::SetDeviceParamBool(int, const char*, bool)
{
    NotSupported("SetDeviceParamBool");
}
void RuntimeWrapperCustomer::SetDeviceParamCharPtr(int, const char*, std::size_t, std::string)
{
    NotSupported("SetDeviceParamCharPtr");
}
void RuntimeWrapperCustomer::SetDeviceParamInt(int, const char*, int)
{
    NotSupported("SetDeviceParamInt");
}
void RuntimeWrapperCustomer::SetDeviceParamChar(int, const char*, char)
{
    NotSupported("SetDeviceParamChar");
}
void RuntimeWrapperCustomer::SetDeviceParamByte(int, const char*, unsigned char)
{
    NotSupported("SetDeviceParamByte");
}
double RuntimeWrapperCustomer::GetDeviceParamDouble(int, const char*)
{
    NotSupported("GetDeviceParamDouble");
}
double RuntimeWrapperCustomer::GetDeviceParamDouble(int, const char*, bool&)
{
    NotSupported("GetDeviceParamDouble");
}
bool RuntimeWrapperCustomer::GetDeviceParamBool(int, const char*)
{
    NotSupported("GetDeviceParamBool");
}
bool RuntimeWrapperCustomer::GetDeviceParamBool(int, const char*, bool&)
{
    NotSupported("GetDeviceParamBool");
}
void RuntimeWrapperCustomer::GetDeviceParamCharPtr(int, const char*, char*)
{
    NotSupported("GetDeviceParamCharPtr");
}
void RuntimeWrapperCustomer::GetDeviceParamCharPtr(int, const char*, bool&, char*)
{
    NotSupported("GetDeviceParamCharPtr");
}
int RuntimeWrapperCustomer::GetDeviceParamInt(int, const char*)
{
    NotSupported("GetDeviceParamInt");
}
int RuntimeWrapperCustomer::GetDeviceParamInt(int, const char*, bool&)
{
    NotSupported("GetDeviceParamInt");
}
char RuntimeWrapperCustomer::GetDeviceParamChar(int, const char*)
{
    NotSupported("GetDeviceParamChar");
}
char RuntimeWrapperCustomer::GetDeviceParamChar(int, const char*, bool&)
{
    NotSupported("GetDeviceParamChar");
}
unsigned char RuntimeWrapperCustomer::GetDeviceParamByte(int, const char*)
{
    NotSupported("GetDeviceParamByte");
}
unsigned char RuntimeWrapperCustomer::GetDeviceParamByte(int, const char*, bool&)
{
    NotSupported("GetDeviceParamByte");
}
bool RuntimeWrapperCustomer::GetDeviceParamDirtyFlag(int, const char*)
{
    NotSupported("GetDeviceParamDirtyFlag");
}
void RuntimeWrapperCustomer::SetDeviceParamDirtyFlag(int, const char*, bool)
{
    NotSupported("SetDeviceParamDirtyFlag");
}

// IVisaInternal
int RuntimeWrapperCustomer::VisaOpenConn(const char*, int*, int)
{
    NotSupported("VisaOpenConn");
}
int RuntimeWrapperCustomer::VisaCloseConn(int)
{
    NotSupported("VisaCloseConn");
}
int RuntimeWrapperCustomer::VisaQueryConn(int, const char*, char**, int)
{
    NotSupported("VisaQueryConn");
}
char* RuntimeWrapperCustomer::VisaReadConnBinary(int, int*, int*)
{
    NotSupported("VisaReadConnBinary");
}
int RuntimeWrapperCustomer::VisaReadConn(int, char**, int)
{
    NotSupported("VisaReadConn");
}
int RuntimeWrapperCustomer::VisaWriteConn(int, const char*, int)
{
    NotSupported("VisaWriteConn");
}
int RuntimeWrapperCustomer::VisaWriteAndWaitTillDone(int, const char*, int, bool)
{
    NotSupported("VisaWriteAndWaitTillDone");
}
int RuntimeWrapperCustomer::VisaGetStatus(int)
{
    NotSupported("VisaGetStatus");
}
void RuntimeWrapperCustomer::VisaResetStatus(int)
{
    NotSupported("VisaResetStatus");
}
bool RuntimeWrapperCustomer::VisaCheckOption(int, const char*)
{
    NotSupported("VisaCheckOption");
}
void RuntimeWrapperCustomer::VisaGetSavedErrors(int, char**, int)
{
    NotSupported("VisaGetSavedErrors");
}
int RuntimeWrapperCustomer::VisaSaveErrorQueue(int)
{
    NotSupported("VisaSaveErrorQueue");
}
void RuntimeWrapperCustomer::VisaGetResource(int, char**)
{
    NotSupported("VisaGetResource");
}
int RuntimeWrapperCustomer::VisaConnSetAttr(int, unsigned long, unsigned long long)
{
    NotSupported("VisaConnSetAttr");
}
int RuntimeWrapperCustomer::VisaConnGetAttr(int, unsigned long, unsigned long long*)
{
    NotSupported("VisaConnGetAttr");
}
int RuntimeWrapperCustomer::VisaGetSession(int)
{
    NotSupported("VisaGetSession");
}
void RuntimeWrapperCustomer::VisaReadUntilBufferEmpty(int, std::string&)
{
    NotSupported("VisaReadUntilBufferEmpty");
}

} // namespace Tollmark::Varnock::Common
