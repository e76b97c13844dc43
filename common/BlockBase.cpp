#include "common/BlockBase.h"

#include "common/BlockTimer.h"
#include "common/RuntimeWrapperComChannel.h"
#include "common/RuntimeWrapperCustomer.h"
#include "common/TextFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Tollmark::Varnock::Common
{

namespace
{

// A text field of the instance record, up to its first NUL (at most 64 bytes).
std::string FieldText(const char (&field)[BlockInstanceNameLength])
{
    return std::string(field, strnlen(field, BlockInstanceNameLength));
}

} // namespace

// Formats "..." of the enclosing function into a std::string named text.
#define VARNOCK_FORMAT_ARGS(text, format)                                                          \
    std::string text;                                                                              \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        try                                                                                        \
        {                                                                                          \
            text = FormatBoundedText(format, args);                                                \
        }                                                                                          \
        catch (...)                                                                                \
        {                                                                                          \
            va_end(args);                                                                          \
            throw;                                                                                 \
        }                                                                                          \
        va_end(args);                                                                              \
    }

BlockBase::BlockBase(BlockInstanceDllInfo info)
{
    blockName = FieldText(info.blockName);
    blockLabel = FieldText(info.blockLabel);
    blockTypeName = FieldText(info.blockTypeName);
    emulationMode = info.emulationMode != 0;
    blockLogLevel = info.blockLogLevel;
    runtimeMode = info.runtimeMode;

    IRuntimeWrapper* supplied = nullptr;
    std::memcpy(&supplied,
                reinterpret_cast<const unsigned char*>(&info) +
                    offsetof(BlockInstanceDllInfo, runtimeWrapper),
                sizeof supplied);
    if (supplied != nullptr)
        runtime.reset(supplied);
    else if (runtimeMode == 0)
        runtime = std::make_unique<RuntimeWrapperCustomer>(this);
    else if (runtimeMode == 1)
        runtime = std::make_unique<RuntimeWrapperComChannel>(this, blockTypeName,
                                                             FieldText(info.blockChannelName),
                                                             FieldText(info.runtimeChannelName));
    else
        throw StdException("This mode does not exist...");
}

BlockBase::~BlockBase()
{
    // The wrapper goes first: a channel wrapper's receive thread may still be
    // finishing its last answer, and it must find the locks and texts alive.
    runtime.reset();
}

template <class Fn> decltype(auto) BlockBase::Forward(Fn&& fn)
{
    std::lock_guard<std::mutex> guard(runtimeLock);
    return fn(*runtime);
}

void BlockBase::ThrowBlockError(const char* format, ...)
{
    VARNOCK_FORMAT_ARGS(message, format)
    std::fputs("\nERROR: ", stdout);
    std::printf("%s", message.c_str());
    std::fputs("\n", stdout);
    std::fflush(stdout);
    throw BlockException(message);
}

bool BlockBase::PassesConsoleFilter(unsigned int logLevel, int level)
{
    if (logLevel == 0 || level == 0)
        return false;
    if (level == -1 || level == -2)
        return true;
    return level <= static_cast<int>(logLevel);
}

// ---- IBlockBase ----

std::string BlockBase::GetBlockName()
{
    return blockName;
}
std::string BlockBase::GetBlockTypeName()
{
    return blockTypeName;
}
unsigned int BlockBase::GetContextWord0()
{
    return context.word0;
}
unsigned int BlockBase::GetContextWord1()
{
    return context.word1;
}
unsigned int BlockBase::GetContextWord2()
{
    return context.word2;
}
unsigned char BlockBase::GetContextByte()
{
    return context.byte;
}
unsigned int BlockBase::GetContextWord3()
{
    return context.word3;
}
void BlockBase::SetContextWord0(unsigned int value)
{
    context.word0 = value;
}
void BlockBase::SetContextWord1(unsigned int value)
{
    context.word1 = value;
}
void BlockBase::SetContextWord2(unsigned int value)
{
    context.word2 = value;
}
void BlockBase::SetContextByte(unsigned char value)
{
    context.byte = value;
}
void BlockBase::SetContextWord3(unsigned int value)
{
    context.word3 = value;
}
unsigned int BlockBase::GetBlockLogLevel()
{
    return blockLogLevel;
}

// ---- IBlockDefinitionBase ----

std::string BlockBase::GetResultTag()
{
    return resultTag;
}
std::string BlockBase::GetBlockLabel()
{
    return blockLabel;
}
std::string BlockBase::GetSpareText()
{
    return spareText;
}
bool BlockBase::GetEmulationMode()
{
    return emulationMode;
}
void BlockBase::SetEmulationMode(bool emulation)
{
    emulationMode = emulation;
}
int BlockBase::VisaStdGetConnId()
{
    return visaStdConnId;
}
void BlockBase::VisaStdSetConnId(int connId)
{
    visaStdConnId = connId;
}

std::string BlockBase::GetTestProcedureName()
{
    return Forward([](IRuntimeWrapper& r) { return r.GetTestProcedureName(); });
}
int BlockBase::GetGlobalScpiDebugLevel()
{
    return Forward([](IRuntimeWrapper& r) { return r.GetGlobalScpiDebugLevel(); });
}
void BlockBase::SetGlobalScpiDebugLevel(int level)
{
    Forward([&](IRuntimeWrapper& r) { r.SetGlobalScpiDebugLevel(level); });
}
int BlockBase::GetGlobalLogLevel()
{
    return Forward([](IRuntimeWrapper& r) { return r.GetGlobalLogLevel(); });
}
void BlockBase::SetBlockLogLevel(int level)
{
    Forward([&](IRuntimeWrapper& r) { r.SetBlockLogLevel(level); });
}
std::string BlockBase::GetPath(int kind)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetPath(kind); });
}
std::string BlockBase::GetFirmwareVersion()
{
    return Forward([](IRuntimeWrapper& r) { return r.GetFirmwareVersion(); });
}
void BlockBase::SetFirmwareVersion(std::string version)
{
    Forward([&](IRuntimeWrapper& r) { r.SetFirmwareVersion(version); });
}
void BlockBase::SequencerAbort(int reason)
{
    Forward([&](IRuntimeWrapper& r) { r.SequencerAbort(reason); });
}
void BlockBase::WaitAll()
{
    Forward([](IRuntimeWrapper& r) { r.WaitAll(); });
}
void BlockBase::WaitDebug()
{
    Forward([](IRuntimeWrapper& r) { r.WaitDebug(); });
}
void BlockBase::WaitDebugOnce()
{
    Forward([](IRuntimeWrapper& r) { r.WaitDebugOnce(); });
}
void BlockBase::SetDutFolderName(const std::string& folderName)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDutFolderName(folderName); });
}
bool BlockBase::RemoteCopy(const char* first, const char* second, const char* third)
{
    return Forward([&](IRuntimeWrapper& r) { return r.RemoteCopy(first, second, third); });
}

// ---- ISending: logs ----

void BlockBase::LogConsoleLocked(int level, const std::string& text)
{
    if (PassesConsoleFilter(blockLogLevel, level))
        runtime->SendLogConsole(level, text);
}

void BlockBase::SendLogExecution(const char* format, ...)
{
    std::lock_guard<std::mutex> guard(runtimeLock);
    VARNOCK_FORMAT_ARGS(text, format)
    runtime->SendLogExecution("%s", text.c_str());
}
void BlockBase::SendLogExecution(const std::string& text)
{
    Forward([&](IRuntimeWrapper& r) { r.SendLogExecution(text); });
}

void BlockBase::SendLogConsole(int level, int colour, const char* format, ...)
{
    if (!PassesConsoleFilter(blockLogLevel, level))
        return;
    std::lock_guard<std::mutex> guard(runtimeLock);
    VARNOCK_FORMAT_ARGS(text, format)
    runtime->SendLogConsole(level, colour, "%s", text.c_str());
}
void BlockBase::SendLogConsole(int level, int colour, const std::string& text)
{
    if (PassesConsoleFilter(blockLogLevel, level))
        Forward([&](IRuntimeWrapper& r) { r.SendLogConsole(level, colour, text); });
}
void BlockBase::SendLogConsole(int level, const char* format, ...)
{
    if (!PassesConsoleFilter(blockLogLevel, level))
        return;
    std::lock_guard<std::mutex> guard(runtimeLock);
    VARNOCK_FORMAT_ARGS(text, format)
    runtime->SendLogConsole(level, "%s", text.c_str());
}
void BlockBase::SendLogConsole(int level, const std::string& text)
{
    if (PassesConsoleFilter(blockLogLevel, level))
        Forward([&](IRuntimeWrapper& r) { r.SendLogConsole(level, text); });
}
void BlockBase::SendSyncLogConsole(int level, int colour, const char* format, ...)
{
    if (!PassesConsoleFilter(blockLogLevel, level))
        return;
    std::lock_guard<std::mutex> guard(runtimeLock);
    VARNOCK_FORMAT_ARGS(text, format)
    runtime->SendSyncLogConsole(level, colour, "%s", text.c_str());
}
void BlockBase::SendSyncLogConsole(int level, int colour, const std::string& text)
{
    if (PassesConsoleFilter(blockLogLevel, level))
        Forward([&](IRuntimeWrapper& r) { r.SendSyncLogConsole(level, colour, text); });
}
void BlockBase::SendSyncLogConsole(int level, const char* format, ...)
{
    if (!PassesConsoleFilter(blockLogLevel, level))
        return;
    std::lock_guard<std::mutex> guard(runtimeLock);
    VARNOCK_FORMAT_ARGS(text, format)
    runtime->SendSyncLogConsole(level, "%s", text.c_str());
}
void BlockBase::SendSyncLogConsole(int level, const std::string& text)
{
    if (PassesConsoleFilter(blockLogLevel, level))
        Forward([&](IRuntimeWrapper& r) { r.SendSyncLogConsole(level, text); });
}

// ---- ISending: results, path loss, messages, replies ----

void BlockBase::SendSyncLogResult(unsigned int kind, const char* header, const char* unit,
                                  const char* value)
{
    Forward([&](IRuntimeWrapper& r) { r.SendSyncLogResult(kind, header, unit, value); });
}
void BlockBase::SendAsyncLogResult(unsigned int kind, const char* header, const char* unit,
                                   const char* value)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncLogResult(kind, header, unit, value); });
}
void BlockBase::SendSyncLogResultDouble(unsigned int kind, const char* header, const char* unit,
                                        unsigned int decimals, double value)
{
    Forward([&](IRuntimeWrapper& r)
            { r.SendSyncLogResultDouble(kind, header, unit, decimals, value); });
}
void BlockBase::SendAsyncLogResultDouble(unsigned int kind, const char* header, const char* unit,
                                         unsigned int decimals, double value)
{
    Forward([&](IRuntimeWrapper& r)
            { r.SendAsyncLogResultDouble(kind, header, unit, decimals, value); });
}
void BlockBase::SendSyncLogResultInt(unsigned int kind, const char* header, const char* unit,
                                     int value)
{
    Forward([&](IRuntimeWrapper& r) { r.SendSyncLogResultInt(kind, header, unit, value); });
}
void BlockBase::SendAsyncLogResultInt(unsigned int kind, const char* header, const char* unit,
                                      int value)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncLogResultInt(kind, header, unit, value); });
}
void BlockBase::SendSyncLogResultByte(unsigned int kind, const char* header, const char* unit,
                                      unsigned char value)
{
    Forward([&](IRuntimeWrapper& r) { r.SendSyncLogResultByte(kind, header, unit, value); });
}
void BlockBase::SendAsyncLogResultByte(unsigned int kind, const char* header, const char* unit,
                                       unsigned char value)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncLogResultByte(kind, header, unit, value); });
}
double BlockBase::SendSyncGetPathLoss(const char* path, double frequency, double value)
{
    return Forward([&](IRuntimeWrapper& r)
                   { return r.SendSyncGetPathLoss(path, frequency, value); });
}
double BlockBase::SendSyncGetPathLoss(const std::string& path, double frequency, double value)
{
    return Forward([&](IRuntimeWrapper& r)
                   { return r.SendSyncGetPathLoss(path, frequency, value); });
}
void* BlockBase::WaitForAsyncReply(const std::string& port)
{
    return Forward([&](IRuntimeWrapper& r) { return r.WaitForAsyncReply(port); });
}
void* BlockBase::WaitForAnyAsyncReply()
{
    return Forward([](IRuntimeWrapper& r) { return r.WaitForAnyAsyncReply(); });
}
void* BlockBase::SendSyncMsg(std::string port, std::string functionId)
{
    return Forward([&](IRuntimeWrapper& r) { return r.SendSyncMsg(port, functionId); });
}
void* BlockBase::SendSyncMsgData(std::string port, std::string functionId, void* record)
{
    return Forward([&](IRuntimeWrapper& r) { return r.SendSyncMsgData(port, functionId, record); });
}
void* BlockBase::SendSyncMsgString(std::string port, std::string functionId, std::string text)
{
    return Forward([&](IRuntimeWrapper& r) { return r.SendSyncMsgString(port, functionId, text); });
}
void BlockBase::SendSyncSetDutFolderName(const char* folderName)
{
    Forward([&](IRuntimeWrapper& r) { r.SendSyncSetDutFolderName(folderName); });
}
void BlockBase::SendAsyncMsg(std::string port, std::string functionId)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncMsg(port, functionId); });
}
void BlockBase::SendAsyncMsgData(std::string port, std::string functionId, void* record)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncMsgData(port, functionId, record); });
}
void BlockBase::SendAsyncMsgString(std::string port, std::string functionId, std::string text)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncMsgString(port, functionId, text); });
}
void BlockBase::SendAsyncReplyMsg(std::string port, std::string functionId)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncReplyMsg(port, functionId); });
}
void BlockBase::SendAsyncReplyMsgData(std::string port, std::string functionId, void* record)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncReplyMsgData(port, functionId, record); });
}
void BlockBase::SendAsyncReplyMsgString(std::string port, std::string functionId, std::string text)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncReplyMsgString(port, functionId, text); });
}
void BlockBase::SendReplyMsg(void*& replyHandle, std::string replyRoute, void* record)
{
    Forward([&](IRuntimeWrapper& r) { r.SendReplyMsg(replyHandle, replyRoute, record); });
}
void BlockBase::SendReplyMsgData(void*& replyHandle, std::string replyRoute, void* record)
{
    Forward([&](IRuntimeWrapper& r) { r.SendReplyMsgData(replyHandle, replyRoute, record); });
}
void BlockBase::SendReplyMsgString(void*& replyHandle, std::string replyRoute, std::string text)
{
    Forward([&](IRuntimeWrapper& r) { r.SendReplyMsgString(replyHandle, replyRoute, text); });
}
void BlockBase::FreeMessageRuntime(void* record)
{
    Forward([&](IRuntimeWrapper& r) { r.FreeMessageRuntime(record); });
}

// ---- ITrace ----

int BlockBase::CreateTrace(const std::string& name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.CreateTrace(name); });
}
void BlockBase::DeleteTrace(int traceId)
{
    Forward([&](IRuntimeWrapper& r) { r.DeleteTrace(traceId); });
}
void BlockBase::SetTraceUnitLine(int traceId, const std::string& line)
{
    Forward([&](IRuntimeWrapper& r) { r.SetTraceUnitLine(traceId, line); });
}
void BlockBase::SetTraceHeaderLine(int traceId, const std::string& line)
{
    Forward([&](IRuntimeWrapper& r) { r.SetTraceHeaderLine(traceId, line); });
}
void BlockBase::AddTraceCommentLine(int traceId, const std::string& line)
{
    Forward([&](IRuntimeWrapper& r) { r.AddTraceCommentLine(traceId, line); });
}
void BlockBase::AddTraceColumnFromVector(int traceId, const std::vector<std::string>& values,
                                         const std::string& name, const std::string& unit,
                                         int column)
{
    Forward([&](IRuntimeWrapper& r)
            { r.AddTraceColumnFromVector(traceId, values, name, unit, column); });
}
void BlockBase::AddTraceColumnFromVector(int traceId, const std::vector<std::string>& values,
                                         const std::string& name)
{
    Forward([&](IRuntimeWrapper& r) { r.AddTraceColumnFromVector(traceId, values, name); });
}
void BlockBase::AddTraceColumnFromString(int traceId, const std::string& values, char separator,
                                         const std::string& name, const std::string& unit)
{
    Forward([&](IRuntimeWrapper& r)
            { r.AddTraceColumnFromString(traceId, values, separator, name, unit); });
}
void BlockBase::AddTraceColumnFromString(int traceId, const std::string& values, char separator,
                                         const std::string& name)
{
    Forward([&](IRuntimeWrapper& r)
            { r.AddTraceColumnFromString(traceId, values, separator, name); });
}
void BlockBase::AddTraceColumnFromStringUnit(int traceId, const char* values, char separator,
                                             const char* name, const char* unit, int column)
{
    Forward([&](IRuntimeWrapper& r)
            { r.AddTraceColumnFromStringUnit(traceId, values, separator, name, unit, column); });
}
void BlockBase::SendAsyncLogTrace(int traceId, unsigned char kind, std::string text)
{
    Forward([&](IRuntimeWrapper& r) { r.SendAsyncLogTrace(traceId, kind, text); });
}

// ---- ITimer: block-local timers ----

BlockTimer& BlockBase::FindTimer(int id)
{
    const auto found = timers.find(id);
    if (found == timers.end())
        ThrowBlockError("TimerId could not be found: %d. Create a new one first.", id);
    return *found->second;
}

int BlockBase::CreateTimer()
{
    std::lock_guard<std::mutex> guard(timerLock);
    int largest = 0;
    for (const auto& entry : timers)
        largest = std::max(largest, entry.first);
    const int id = largest + 1;
    timers.emplace(id, std::make_unique<BlockTimer>());
    return id;
}
void BlockBase::DeleteTimer(int id)
{
    std::lock_guard<std::mutex> guard(timerLock);
    FindTimer(id);
    timers.erase(id);
}
void BlockBase::StartTimer(int id)
{
    std::lock_guard<std::mutex> guard(timerLock);
    FindTimer(id).Start();
}
void BlockBase::StopTimer(int id)
{
    std::lock_guard<std::mutex> guard(timerLock);
    FindTimer(id).Stop();
}
double BlockBase::GetElapsedTime(int id)
{
    std::lock_guard<std::mutex> guard(timerLock);
    return FindTimer(id).ElapsedSeconds();
}
double BlockBase::GetElapsedTimeMs(int id)
{
    std::lock_guard<std::mutex> guard(timerLock);
    return FindTimer(id).ElapsedMs();
}

// ---- ITimer: the runtime's timers ----

int BlockBase::CreateTimerManual(int timer)
{
    return Forward([&](IRuntimeWrapper& r) { return r.CreateTimerManual(timer); });
}
void BlockBase::DeleteTimerManual(int id)
{
    Forward([&](IRuntimeWrapper& r) { r.DeleteTimerManual(id); });
}
void BlockBase::StartTimerManual(int id)
{
    Forward([&](IRuntimeWrapper& r) { r.StartTimerManual(id); });
}
void BlockBase::StopTimerManual(int id)
{
    Forward([&](IRuntimeWrapper& r) { r.StopTimerManual(id); });
}
double BlockBase::GetElapsedTimeManual(int id)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetElapsedTimeManual(id); });
}
double BlockBase::GetElapsedTimeMsManual(int id)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetElapsedTimeMsManual(id); });
}

// ---- ISnp ----

int BlockBase::SnpCreateReader()
{
    return Forward([](IRuntimeWrapper& r) { return r.SnpCreateReader(); });
}
void BlockBase::SnpDeleteSnpReader(int reader)
{
    Forward([&](IRuntimeWrapper& r) { r.SnpDeleteSnpReader(reader); });
}
double BlockBase::SnpGetAbsValue(int reader, const char* parameter, double frequency, int portOut,
                                 int portIn)
{
    return Forward([&](IRuntimeWrapper& r)
                   { return r.SnpGetAbsValue(reader, parameter, frequency, portOut, portIn); });
}
void BlockBase::SnpGetComplexValue(int reader, const char* parameter, double frequency, int portOut,
                                   int portIn, double& real, double& imaginary)
{
    Forward(
        [&](IRuntimeWrapper& r)
        { r.SnpGetComplexValue(reader, parameter, frequency, portOut, portIn, real, imaginary); });
}
double BlockBase::SnpGetPhase(int reader, const char* parameter, double frequency, int portOut,
                              int portIn)
{
    return Forward([&](IRuntimeWrapper& r)
                   { return r.SnpGetPhase(reader, parameter, frequency, portOut, portIn); });
}
int BlockBase::SnpReadFile(int reader, const char* path)
{
    return Forward([&](IRuntimeWrapper& r) { return r.SnpReadFile(reader, path); });
}

// ---- IDeviceParam ----

bool BlockBase::GetForceCommand()
{
    return Forward([](IRuntimeWrapper& r) { return r.GetForceCommand(); });
}
void BlockBase::SetForceCommand(bool force)
{
    Forward([&](IRuntimeWrapper& r) { r.SetForceCommand(force); });
}
void BlockBase::SetDirtyAllParameters(int conn)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDirtyAllParameters(conn); });
}
void BlockBase::SetDeviceParamDouble(int conn, const char* name, double value)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamDouble(conn, name, value); });
}
void BlockBase::SetDeviceParamBool(int conn, const char* name, bool value)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamBool(conn, name, value); });
}
void BlockBase::SetDeviceParamCharPtr(int conn, const char* name, std::size_t lengthWithNul,
                                      std::string value)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamCharPtr(conn, name, lengthWithNul, value); });
}
void BlockBase::SetDeviceParamInt(int conn, const char* name, int value)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamInt(conn, name, value); });
}
void BlockBase::SetDeviceParamChar(int conn, const char* name, char value)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamChar(conn, name, value); });
}
void BlockBase::SetDeviceParamByte(int conn, const char* name, unsigned char value)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamByte(conn, name, value); });
}
double BlockBase::GetDeviceParamDouble(int conn, const char* name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamDouble(conn, name); });
}
double BlockBase::GetDeviceParamDouble(int conn, const char* name, bool& flag)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamDouble(conn, name, flag); });
}
bool BlockBase::GetDeviceParamBool(int conn, const char* name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamBool(conn, name); });
}
bool BlockBase::GetDeviceParamBool(int conn, const char* name, bool& flag)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamBool(conn, name, flag); });
}
void BlockBase::GetDeviceParamCharPtr(int conn, const char* name, char* buffer)
{
    Forward([&](IRuntimeWrapper& r) { r.GetDeviceParamCharPtr(conn, name, buffer); });
}
void BlockBase::GetDeviceParamCharPtr(int conn, const char* name, bool& flag, char* buffer)
{
    Forward([&](IRuntimeWrapper& r) { r.GetDeviceParamCharPtr(conn, name, flag, buffer); });
}
int BlockBase::GetDeviceParamInt(int conn, const char* name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamInt(conn, name); });
}
int BlockBase::GetDeviceParamInt(int conn, const char* name, bool& flag)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamInt(conn, name, flag); });
}
char BlockBase::GetDeviceParamChar(int conn, const char* name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamChar(conn, name); });
}
char BlockBase::GetDeviceParamChar(int conn, const char* name, bool& flag)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamChar(conn, name, flag); });
}
unsigned char BlockBase::GetDeviceParamByte(int conn, const char* name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamByte(conn, name); });
}
unsigned char BlockBase::GetDeviceParamByte(int conn, const char* name, bool& flag)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamByte(conn, name, flag); });
}
bool BlockBase::GetDeviceParamDirtyFlag(int conn, const char* name)
{
    return Forward([&](IRuntimeWrapper& r) { return r.GetDeviceParamDirtyFlag(conn, name); });
}
void BlockBase::SetDeviceParamDirtyFlag(int conn, const char* name, bool dirty)
{
    Forward([&](IRuntimeWrapper& r) { r.SetDeviceParamDirtyFlag(conn, name, dirty); });
}

} // namespace Tollmark::Varnock::Common
