// Every runtime call of RuntimeWrapperComChannel: the fields it sends (the
// call table gives their framing) and what it takes out of the answer.

#include "common/BlockBase.h"
#include "common/ComChannelAnswer.h"
#include "common/Exceptions.h"
#include "common/MessageRecord.h"
#include "common/RuntimeWrapperComChannel.h"
#include "common/link/RecordHeader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace Tollmark::Varnock::Common
{
namespace
{

using Link::CallId;
using Link::FieldValue;

std::string_view S(const char* text)
{
    return text == nullptr ? std::string_view() : std::string_view(text);
}
std::string_view S(const std::string& text)
{
    return text;
}
std::uint32_t U(int value)
{
    return static_cast<std::uint32_t>(value);
}
std::uint32_t U(unsigned int value)
{
    return value;
}
std::uint8_t B(bool value)
{
    return value ? 1 : 0;
}

// The whole record (header included) of a record held by its payload.
std::string_view RecordBytes(const void* payload, const char* operation)
{
    if (payload == nullptr)
        throw StdException(std::string(operation) + ": no record given");
    const auto* start = static_cast<const std::uint8_t*>(payload) - Link::kRecordHeaderSize;
    std::int32_t size = Link::ReadRecordSize(start);
    if (size < static_cast<std::int32_t>(Link::kRecordHeaderSize))
        throw StdException(std::string(operation) + ": the record's size field " +
                           std::to_string(size) + " is below its 25-byte header");
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(size)};
}

std::string_view OptionalRecordBytes(const void* payload, const char* operation)
{
    return payload == nullptr ? std::string_view() : RecordBytes(payload, operation);
}

// The 8 bytes of the token that replyHandle points to.
std::string_view TokenBytes(void* replyHandle)
{
    static const char noToken[Link::kTokenSize] = {};
    return {replyHandle == nullptr ? noToken : static_cast<const char*>(replyHandle),
            Link::kTokenSize};
}

// A reply answer as a new record of the standard heap, held by its payload;
// null when the answer carries no record.
void* CopyReplyRecord(std::string_view record)
{
    if (record.empty())
        return nullptr;
    void* copy = std::malloc(record.size());
    if (copy == nullptr)
        throw BlockException("Could not allocate memory for the message.");
    std::memcpy(copy, record.data(), record.size());
    return static_cast<std::uint8_t*>(copy) + Link::kRecordHeaderSize;
}

std::string JoinWithSemicolons(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text.append(value).push_back(';');
    return text;
}

} // namespace

// --- primary operations ----------------------------------------------------

std::string RuntimeWrapperComChannel::GetTestProcedureName()
{
    return Call(CallId::GetTestProcedureName, {}).Text();
}
int RuntimeWrapperComChannel::GetGlobalScpiDebugLevel()
{
    return Call(CallId::GetGlobalScpiDebugLevel, {}).Int();
}
void RuntimeWrapperComChannel::SetGlobalScpiDebugLevel(int level)
{
    Call(CallId::SetGlobalScpiDebugLevel, {U(level)});
}
int RuntimeWrapperComChannel::GetGlobalLogLevel()
{
    return Call(CallId::GetGlobalLogLevel, {S(blockName)}).Int();
}
void RuntimeWrapperComChannel::SetBlockLogLevel(int level)
{
    Call(CallId::SetBlockLogLevel, {S(blockName), U(level)});
}
std::string RuntimeWrapperComChannel::GetPath(int kind)
{
    return Call(CallId::GetPath, {U(kind)}).Text();
}
std::string RuntimeWrapperComChannel::GetFirmwareVersion()
{
    return Call(CallId::GetFirmwareVersion, {S(blockName)}).Text();
}

void RuntimeWrapperComChannel::SetFirmwareVersion(std::string version)
{
    Call(CallId::SetFirmwareVersion, {S(blockName), S(version)});
}

void RuntimeWrapperComChannel::SequencerAbort(int reason)
{
    Call(CallId::SequencerAbort, {S(blockName), U(reason)});
}
void RuntimeWrapperComChannel::WaitAll()
{
    Call(CallId::WaitAll, {S(blockName)});
}

void RuntimeWrapperComChannel::SetDutFolderName(const std::string& folderName)
{
    Call(CallId::SetDutFolderName, {S(blockName), S(folderName)});
}

bool RuntimeWrapperComChannel::RemoteCopy(const char* first, const char* second, const char* third)
{
    return Call(CallId::RemoteCopy, {S(blockName), S(first), S(second), S(third)}).Bool();
}

// --- console and execution log -----------------------------------------------

void RuntimeWrapperComChannel::SendLogExecution(const std::string& text)
{
    Call(CallId::SendLogExecution, {S(blockName), S(text)});
}

void RuntimeWrapperComChannel::SendLogConsole(int level, int colour, const std::string& text)
{
    Call(CallId::SendLogConsoleColor, {S(blockName), U(level), U(colour), S(text)});
}

void RuntimeWrapperComChannel::SendLogConsole(int level, const std::string& text)
{
    Call(CallId::SendLogConsole, {S(blockName), U(level), S(text)});
}

void RuntimeWrapperComChannel::SendSyncLogConsole(int level, int colour, const std::string& text)
{
    Call(CallId::SendSyncLogConsoleColor, {S(blockName), U(level), U(colour), S(text)});
}

void RuntimeWrapperComChannel::SendSyncLogConsole(int level, const std::string& text)
{
    Call(CallId::SendSyncLogConsole, {S(blockName), U(level), S(text)});
}

// --- results -----------------------------------------------------------------

void RuntimeWrapperComChannel::SendSyncLogResult(unsigned int resultKind, const char* resultHeader,
                                                 const char* resultUnit, const char* value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendSyncLogResult,
         {S(blockName), U(resultKind), S(tag), S(resultHeader), S(resultUnit), S(value)});
}

void RuntimeWrapperComChannel::SendAsyncLogResult(unsigned int resultKind, const char* resultHeader,
                                                  const char* resultUnit, const char* value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendAsyncLogResult,
         {S(blockName), U(resultKind), S(tag), S(resultHeader), S(resultUnit), S(value)});
}

void RuntimeWrapperComChannel::SendSyncLogResultDouble(unsigned int resultKind,
                                                       const char* resultHeader,
                                                       const char* resultUnit,
                                                       unsigned int decimalPlaces, double value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendSyncLogResultDouble, {S(blockName), U(resultKind), S(tag), S(resultHeader),
                                           S(resultUnit), U(decimalPlaces), value});
}

void RuntimeWrapperComChannel::SendAsyncLogResultDouble(unsigned int resultKind,
                                                        const char* resultHeader,
                                                        const char* resultUnit,
                                                        unsigned int decimalPlaces, double value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendAsyncLogResultDouble, {S(blockName), U(resultKind), S(tag), S(resultHeader),
                                            S(resultUnit), U(decimalPlaces), value});
}

void RuntimeWrapperComChannel::SendSyncLogResultInt(unsigned int resultKind,
                                                    const char* resultHeader,
                                                    const char* resultUnit, int value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendSyncLogResultInt,
         {S(blockName), U(resultKind), S(tag), S(resultHeader), S(resultUnit), U(value)});
}

void RuntimeWrapperComChannel::SendAsyncLogResultInt(unsigned int resultKind,
                                                     const char* resultHeader,
                                                     const char* resultUnit, int value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendAsyncLogResultInt,
         {S(blockName), U(resultKind), S(tag), S(resultHeader), S(resultUnit), U(value)});
}

void RuntimeWrapperComChannel::SendSyncLogResultByte(unsigned int resultKind,
                                                     const char* resultHeader,
                                                     const char* resultUnit, unsigned char value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendSyncLogResultByte, {S(blockName), U(resultKind), S(tag), S(resultHeader),
                                         S(resultUnit), std::uint8_t{value}});
}

void RuntimeWrapperComChannel::SendAsyncLogResultByte(unsigned int resultKind,
                                                      const char* resultHeader,
                                                      const char* resultUnit, unsigned char value)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendAsyncLogResultByte, {S(blockName), U(resultKind), S(tag), S(resultHeader),
                                          S(resultUnit), std::uint8_t{value}});
}

double RuntimeWrapperComChannel::SendSyncGetPathLoss(const char* path, double frequency,
                                                     double value)
{
    return Call(CallId::SendSyncGetPathLoss, {S(blockName), S(path), frequency, value}).value.real;
}

double RuntimeWrapperComChannel::SendSyncGetPathLoss(const std::string& path, double frequency,
                                                     double value)
{
    return SendSyncGetPathLoss(path.c_str(), frequency, value);
}

// --- messages ----------------------------------------------------------------

void* RuntimeWrapperComChannel::WaitForAsyncReply(const std::string& port)
{
    return CopyReplyRecord(Call(CallId::WaitForAsyncReply, {S(blockName), S(port)}).value.data);
}

void* RuntimeWrapperComChannel::WaitForAnyAsyncReply()
{
    return CopyReplyRecord(Call(CallId::WaitForAnyAsyncReply, {S(blockName)}).value.data);
}

void* RuntimeWrapperComChannel::SendSyncMsg(std::string port, std::string functionId)
{
    return CopyReplyRecord(
        Call(CallId::SendSyncMsg, {S(blockName), S(port), S(functionId)}).value.data);
}

void* RuntimeWrapperComChannel::SendSyncMsgData(std::string port, std::string functionId,
                                                void* record)
{
    return CopyReplyRecord(Call(CallId::SendSyncMsgData, {S(blockName), S(port), S(functionId),
                                                          RecordBytes(record, "SendSyncMsgData")})
                               .value.data);
}

void* RuntimeWrapperComChannel::SendSyncMsgString(std::string port, std::string functionId,
                                                  std::string text)
{
    return CopyReplyRecord(
        Call(CallId::SendSyncMsgString, {S(blockName), S(port), S(functionId), S(text)})
            .value.data);
}

void RuntimeWrapperComChannel::SendSyncSetDutFolderName(const char* folderName)
{
    Call(CallId::SendSyncSetDutFolderName, {S(blockName), S(folderName)});
}

void RuntimeWrapperComChannel::SendAsyncMsg(std::string port, std::string functionId)
{
    Call(CallId::SendAsyncMsg, {S(blockName), S(port), S(functionId)});
}

void RuntimeWrapperComChannel::SendAsyncMsgData(std::string port, std::string functionId,
                                                void* record)
{
    Call(CallId::SendAsyncMsgData,
         {S(blockName), S(port), S(functionId), RecordBytes(record, "SendAsyncMsgData")});
}

void RuntimeWrapperComChannel::SendAsyncMsgString(std::string port, std::string functionId,
                                                  std::string text)
{
    Call(CallId::SendAsyncMsgString, {S(blockName), S(port), S(functionId), S(text)});
}

void RuntimeWrapperComChannel::SendAsyncReplyMsg(std::string port, std::string functionId)
{
    Call(CallId::SendAsyncReplyMsg, {S(blockName), S(port), S(functionId)});
}

void RuntimeWrapperComChannel::SendAsyncReplyMsgData(std::string port, std::string functionId,
                                                     void* record)
{
    Call(CallId::SendAsyncReplyMsgData,
         {S(blockName), S(port), S(functionId), RecordBytes(record, "SendAsyncReplyMsgData")});
}

void RuntimeWrapperComChannel::SendAsyncReplyMsgString(std::string port, std::string functionId,
                                                       std::string text)
{
    Call(CallId::SendAsyncReplyMsgString, {S(blockName), S(port), S(functionId), S(text)});
}

void RuntimeWrapperComChannel::SendReplyMsg(void*& replyHandle, std::string replyRoute,
                                            void* record)
{
    Call(CallId::SendReplyMsg, {S(blockName), TokenBytes(replyHandle), S(replyRoute),
                                OptionalRecordBytes(record, "SendReplyMsg")});
}

void RuntimeWrapperComChannel::SendReplyMsgData(void*& replyHandle, std::string replyRoute,
                                                void* record)
{
    Call(CallId::SendReplyMsgData, {S(blockName), TokenBytes(replyHandle), S(replyRoute),
                                    OptionalRecordBytes(record, "SendReplyMsgData")});
}

void RuntimeWrapperComChannel::SendReplyMsgString(void*& replyHandle, std::string replyRoute,
                                                  std::string text)
{
    Call(CallId::SendReplyMsgString,
         {S(blockName), TokenBytes(replyHandle), S(replyRoute), S(text)});
}

void RuntimeWrapperComChannel::FreeMessageRuntime(void* record)
{
    FreeMessageDeleter()(record);
}

// --- traces ------------------------------------------------------------------

int RuntimeWrapperComChannel::CreateTrace(const std::string& name)
{
    return Call(CallId::CreateTrace, {S(name)}).Int();
}
void RuntimeWrapperComChannel::DeleteTrace(int traceId)
{
    Call(CallId::DeleteTrace, {U(traceId)});
}

void RuntimeWrapperComChannel::SetTraceUnitLine(int traceId, const std::string& line)
{
    Call(CallId::SetTraceUnitLine, {U(traceId), S(line)});
}

void RuntimeWrapperComChannel::SetTraceHeaderLine(int traceId, const std::string& line)
{
    Call(CallId::SetTraceHeaderLine, {U(traceId), S(line)});
}

void RuntimeWrapperComChannel::AddTraceCommentLine(int traceId, const std::string& line)
{
    Call(CallId::AddTraceCommentLine, {U(traceId), S(line)});
}

void RuntimeWrapperComChannel::AddTraceColumnFromVector(int traceId,
                                                        const std::vector<std::string>& values,
                                                        const std::string& name,
                                                        const std::string& unit, int column)
{
    AddTraceColumnFromStringUnit(traceId, JoinWithSemicolons(values).c_str(), ';', name.c_str(),
                                 unit.c_str(), column);
}

void RuntimeWrapperComChannel::AddTraceColumnFromVector(int traceId,
                                                        const std::vector<std::string>& values,
                                                        const std::string& name)
{
    AddTraceColumnFromStringUnit(traceId, JoinWithSemicolons(values).c_str(), ';', name.c_str(), "",
                                 0);
}

void RuntimeWrapperComChannel::AddTraceColumnFromString(int traceId, const std::string& values,
                                                        char separator, const std::string& name,
                                                        const std::string& unit)
{
    AddTraceColumnFromStringUnit(traceId, values.c_str(), separator, name.c_str(), unit.c_str(), 0);
}

void RuntimeWrapperComChannel::AddTraceColumnFromString(int traceId, const std::string& values,
                                                        char separator, const std::string& name)
{
    AddTraceColumnFromStringUnit(traceId, values.c_str(), separator, name.c_str(), "", 0);
}

void RuntimeWrapperComChannel::AddTraceColumnFromStringUnit(int traceId, const char* values,
                                                            char separator, const char* name,
                                                            const char* unit, int column)
{
    Call(
        CallId::AddTraceColumnFromStringUnit,
        {U(traceId), S(values), static_cast<std::uint8_t>(separator), S(name), S(unit), U(column)});
}

void RuntimeWrapperComChannel::SendAsyncLogTrace(int traceId, unsigned char kind, std::string text)
{
    const std::string tag = block->GetResultTag();
    Call(CallId::SendAsyncLogTrace,
         {S(blockName), S(tag), U(traceId), std::uint8_t{kind}, S(text)});
}

// --- timers ------------------------------------------------------------------

int RuntimeWrapperComChannel::CreateTimer()
{
    return Call(CallId::CreateTimer, {}).Int();
}
int RuntimeWrapperComChannel::CreateTimerManual(int timer)
{
    return Call(CallId::CreateTimerManual, {U(timer)}).Int();
}
void RuntimeWrapperComChannel::DeleteTimer(int id)
{
    Call(CallId::DeleteTimer, {U(id)});
}
void RuntimeWrapperComChannel::DeleteTimerManual(int id)
{
    Call(CallId::DeleteTimerManual, {U(id)});
}
void RuntimeWrapperComChannel::StartTimer(int id)
{
    Call(CallId::StartTimer, {U(id)});
}
void RuntimeWrapperComChannel::StartTimerManual(int id)
{
    Call(CallId::StartTimerManual, {U(id)});
}
void RuntimeWrapperComChannel::StopTimer(int id)
{
    Call(CallId::StopTimer, {U(id)});
}
void RuntimeWrapperComChannel::StopTimerManual(int id)
{
    Call(CallId::StopTimerManual, {U(id)});
}
double RuntimeWrapperComChannel::GetElapsedTime(int id)
{
    return Call(CallId::GetElapsedTime, {U(id)}).value.real;
}

double RuntimeWrapperComChannel::GetElapsedTimeManual(int id)
{
    return Call(CallId::GetElapsedTimeManual, {U(id)}).value.real;
}

double RuntimeWrapperComChannel::GetElapsedTimeMs(int id)
{
    return Call(CallId::GetElapsedTimeMs, {U(id)}).value.real;
}

double RuntimeWrapperComChannel::GetElapsedTimeMsManual(int id)
{
    return Call(CallId::GetElapsedTimeMsManual, {U(id)}).value.real;
}

// --- Touchstone readers ------------------------------------------------------

int RuntimeWrapperComChannel::SnpCreateReader()
{
    return Call(CallId::SnpCreateReader, {}).Int();
}

void RuntimeWrapperComChannel::SnpDeleteSnpReader(int reader)
{
    // Readers are deleted while blocks are torn down: a runtime that is gone
    // by then has nothing left to delete.
    try
    {
        Call(CallId::SnpDeleteSnpReader, {U(reader)});
    }
    catch (const StdException& e)
    {
        std::cerr << "Block '" << blockLabel << "': SnpDeleteSnpReader(" << reader
                  << ") skipped: " << e.what() << std::endl;
    }
}

double RuntimeWrapperComChannel::SnpGetAbsValue(int reader, const char* parameter, double frequency,
                                                int portOut, int portIn)
{
    return Call(CallId::SnpGetAbsValue, {U(reader), S(parameter), frequency, U(portOut), U(portIn)})
        .value.real;
}

void RuntimeWrapperComChannel::SnpGetComplexValue(int reader, const char* parameter,
                                                  double frequency, int portOut, int portIn,
                                                  double& real, double& imaginary)
{
    // Two answers to one request: the status, then the two values.
    Call(CallId::SnpGetComplexValue, {U(reader), S(parameter), frequency, U(portOut), U(portIn)})
        .Release();
    Answer values = ReadAnswer(CallId::SnpGetComplexValue, Link::AnswerKind::F64Pair);
    real = values.value.real;
    imaginary = values.value.imaginary;
}

double RuntimeWrapperComChannel::SnpGetPhase(int reader, const char* parameter, double frequency,
                                             int portOut, int portIn)
{
    return Call(CallId::SnpGetPhase, {U(reader), S(parameter), frequency, U(portOut), U(portIn)})
        .value.real;
}

int RuntimeWrapperComChannel::SnpReadFile(int reader, const char* path)
{
    return Call(CallId::SnpReadFile, {U(reader), S(path)}).Int();
}

// --- device parameters -------------------------------------------------------

bool RuntimeWrapperComChannel::GetForceCommand()
{
    return Call(CallId::GetForceCommand, {S(blockName)}).Bool();
}
void RuntimeWrapperComChannel::SetForceCommand(bool force)
{
    Call(CallId::SetForceCommand, {S(blockName), B(force)});
}
void RuntimeWrapperComChannel::SetDirtyAllParameters(int conn)
{
    Call(CallId::SetDirtyAllParameters, {U(conn)});
}

void RuntimeWrapperComChannel::SetDeviceParamDouble(int conn, const char* name, double value)
{
    Call(CallId::SetDeviceParamDouble, {U(conn), S(name), value});
}

void RuntimeWrapperComChannel::SetDeviceParamBool(int conn, const char* name, bool value)
{
    Call(CallId::SetDeviceParamBool, {U(conn), S(name), B(value)});
}

void RuntimeWrapperComChannel::SetDeviceParamCharPtr(int conn, const char* name,
                                                     std::size_t lengthWithNul, std::string value)
{
    Call(CallId::SetDeviceParamCharPtr,
         {U(conn), S(name), static_cast<std::uint64_t>(lengthWithNul), S(value)});
}

void RuntimeWrapperComChannel::SetDeviceParamInt(int conn, const char* name, int value)
{
    Call(CallId::SetDeviceParamInt, {U(conn), S(name), U(value)});
}

void RuntimeWrapperComChannel::SetDeviceParamChar(int conn, const char* name, char value)
{
    Call(CallId::SetDeviceParamChar, {U(conn), S(name), static_cast<std::uint8_t>(value)});
}

void RuntimeWrapperComChannel::SetDeviceParamByte(int conn, const char* name, unsigned char value)
{
    Call(CallId::SetDeviceParamByte, {U(conn), S(name), std::uint8_t{value}});
}

double RuntimeWrapperComChannel::GetDeviceParamDouble(int conn, const char* name)
{
    return Call(CallId::GetDeviceParamDouble, {U(conn), S(name)}).value.real;
}

double RuntimeWrapperComChannel::GetDeviceParamDouble(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamDouble1, {U(conn), S(name)});
    flag = answer.Flag();
    return answer.value.real;
}

bool RuntimeWrapperComChannel::GetDeviceParamBool(int conn, const char* name)
{
    return Call(CallId::GetDeviceParamBool, {U(conn), S(name)}).Bool();
}

bool RuntimeWrapperComChannel::GetDeviceParamBool(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamBool1, {U(conn), S(name)});
    flag = answer.Flag();
    return answer.Bool();
}

namespace
{

// The caller's buffer holds 256 bytes: a longer value is cut to 255 characters.
constexpr std::size_t kDeviceParamTextCapacity = 256;

void CopyDeviceParamText(std::string_view value, char* buffer)
{
    std::size_t length = std::min(value.size(), kDeviceParamTextCapacity - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

} // namespace

void RuntimeWrapperComChannel::GetDeviceParamCharPtr(int conn, const char* name, char* buffer)
{
    CopyDeviceParamText(Call(CallId::GetDeviceParamCharPtr, {U(conn), S(name)}).value.data, buffer);
}

void RuntimeWrapperComChannel::GetDeviceParamCharPtr(int conn, const char* name, bool& flag,
                                                     char* buffer)
{
    Answer answer = Call(CallId::GetDeviceParamCharPtr1, {U(conn), S(name)});
    CopyDeviceParamText(answer.value.data, buffer);
    flag = answer.Flag();
}

int RuntimeWrapperComChannel::GetDeviceParamInt(int conn, const char* name)
{
    return Call(CallId::GetDeviceParamInt, {U(conn), S(name)}).Int();
}

int RuntimeWrapperComChannel::GetDeviceParamInt(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamInt1, {U(conn), S(name)});
    flag = answer.Flag();
    return answer.Int();
}

char RuntimeWrapperComChannel::GetDeviceParamChar(int conn, const char* name)
{
    return static_cast<char>(Call(CallId::GetDeviceParamChar, {U(conn), S(name)}).value.number);
}

char RuntimeWrapperComChannel::GetDeviceParamChar(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamChar1, {U(conn), S(name)});
    flag = answer.Flag();
    return static_cast<char>(answer.value.number);
}

unsigned char RuntimeWrapperComChannel::GetDeviceParamByte(int conn, const char* name)
{
    return static_cast<unsigned char>(
        Call(CallId::GetDeviceParamByte, {U(conn), S(name)}).value.number);
}

unsigned char RuntimeWrapperComChannel::GetDeviceParamByte(int conn, const char* name, bool& flag)
{
    Answer answer = Call(CallId::GetDeviceParamByte1, {U(conn), S(name)});
    flag = answer.Flag();
    return static_cast<unsigned char>(answer.value.number);
}

bool RuntimeWrapperComChannel::GetDeviceParamDirtyFlag(int conn, const char* name)
{
    return Call(CallId::GetDeviceParamDirtyFlag, {U(conn), S(name)}).Bool();
}

void RuntimeWrapperComChannel::SetDeviceParamDirtyFlag(int conn, const char* name, bool dirty)
{
    Call(CallId::SetDeviceParamDirtyFlag, {U(conn), S(name), B(dirty)});
}

// --- VISA --------------------------------------------------------------------

int RuntimeWrapperComChannel::VisaOpenConn(const char* resource, int* connId, int timeoutMs)
{
    Answer answer = Call(CallId::VisaOpenConn, {S(resource), S(blockName), U(timeoutMs)});
    if (connId != nullptr)
        *connId = answer.Int();
    return answer.value.visaStatus;
}

int RuntimeWrapperComChannel::VisaCloseConn(int conn)
{
    return Call(CallId::VisaCloseConn, {U(conn)}).Int();
}

int RuntimeWrapperComChannel::VisaQueryConn(int conn, const char* command, char** reply, int mode)
{
    Answer answer = Call(CallId::VisaQueryConn, {U(conn), S(command), U(mode)});
    if (reply != nullptr)
        *reply = answer.NewText();
    return answer.value.visaStatus;
}

char* RuntimeWrapperComChannel::VisaReadConnBinary(int conn, int* length, int* status)
{
    Answer answer = Call(CallId::VisaReadConnBinary, {U(conn), U(length == nullptr ? 0 : *length)});
    if (length != nullptr)
        *length = static_cast<int>(answer.value.data.size());
    if (status != nullptr)
        *status = answer.value.visaStatus;
    return answer.NewText();
}

int RuntimeWrapperComChannel::VisaReadConn(int conn, char** reply, int mode)
{
    Answer answer = Call(CallId::VisaReadConn, {U(conn), U(mode)});
    if (reply != nullptr)
        *reply = answer.NewText();
    return answer.value.visaStatus;
}

int RuntimeWrapperComChannel::VisaWriteConn(int conn, const char* data, int length)
{
    if (length < -1 || (data == nullptr && length != 0))
        throw StdException("VisaWriteConn: invalid data (length " + std::to_string(length) + ")");
    Link::SizedData sized{
        length, length == -1 ? S(data) : std::string_view(data, static_cast<std::size_t>(length))};
    return Call(CallId::VisaWriteConn, {U(conn), sized}).Int();
}

int RuntimeWrapperComChannel::VisaWriteAndWaitTillDone(int conn, const char* command, int timeoutMs,
                                                       bool flag)
{
    return Call(CallId::VisaWriteAndWaitTillDone, {U(conn), S(command), U(timeoutMs), B(flag)})
        .Int();
}

int RuntimeWrapperComChannel::VisaGetStatus(int conn)
{
    return Call(CallId::VisaGetStatus, {U(conn)}).Int();
}
void RuntimeWrapperComChannel::VisaResetStatus(int conn)
{
    Call(CallId::VisaResetStatus, {U(conn)});
}

bool RuntimeWrapperComChannel::VisaCheckOption(int conn, const char* option)
{
    return Call(CallId::VisaCheckOption, {U(conn), S(option)}).Bool();
}

void RuntimeWrapperComChannel::VisaGetSavedErrors(int conn, char** text, int mode)
{
    Answer answer = Call(CallId::VisaGetSavedErrors, {U(conn), U(mode)});
    if (text != nullptr)
        *text = answer.NewText();
}

int RuntimeWrapperComChannel::VisaSaveErrorQueue(int conn)
{
    return Call(CallId::VisaSaveErrorQueue, {U(conn)}).Int();
}

void RuntimeWrapperComChannel::VisaGetResource(int conn, char** text)
{
    Answer answer = Call(CallId::VisaGetResource, {U(conn)});
    if (text != nullptr)
        *text = answer.NewText();
}

int RuntimeWrapperComChannel::VisaConnSetAttr(int conn, unsigned long attribute,
                                              unsigned long long value)
{
    return Call(CallId::VisaConnSetAttr,
                {U(conn), static_cast<std::uint32_t>(attribute), std::uint64_t{value}})
        .Int();
}

int RuntimeWrapperComChannel::VisaConnGetAttr(int conn, unsigned long attribute,
                                              unsigned long long* value)
{
    Answer answer = Call(CallId::VisaConnGetAttr, {U(conn), static_cast<std::uint32_t>(attribute)});
    if (value != nullptr)
        *value = answer.value.number;
    return answer.value.visaStatus;
}

int RuntimeWrapperComChannel::VisaGetSession(int conn)
{
    return Call(CallId::VisaGetSession, {U(conn)}).Int();
}

void RuntimeWrapperComChannel::VisaReadUntilBufferEmpty(int conn, std::string& text)
{
    std::uint32_t size = Call(CallId::VisaGetBufferSize, {U(conn)}).value.number;
    text = Call(CallId::VisaGetBuffer, {U(conn), size}).Text();
}

} // namespace Tollmark::Varnock::Common
