// The tests' runtime wrapper: the operations marked Rec in RuntimeCallSignatures.h
// record themselves and answer scripted results; the others are written out here.

#include "tests/support/FakeRuntimeWrapper.h"

#include "common/MessageRecord.h"
#include "common/TextFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace Tollmark::Varnock::Testing
{

namespace
{

std::string Arg(int value)
{
    return std::to_string(value);
}
std::string Arg(unsigned int value)
{
    return std::to_string(value);
}
std::string Arg(unsigned long value)
{
    return std::to_string(value);
}
std::string Arg(unsigned long long value)
{
    return std::to_string(value);
}
std::string Arg(unsigned char value)
{
    return std::to_string(static_cast<unsigned int>(value));
}
std::string Arg(char value)
{
    return std::string(1, value);
}
std::string Arg(bool value)
{
    return value ? "true" : "false";
}
std::string Arg(const char* text)
{
    return text != nullptr ? text : "(null)";
}
std::string Arg(const std::string& text)
{
    return text;
}
std::string Arg(const std::vector<std::string>& values)
{
    std::string text;
    for (const auto& value : values)
        text += value + ";";
    return text;
}
std::string Arg(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string TokenArg(void* const& replyHandle)
{
    if (replyHandle == nullptr)
        return "null";
    std::uint64_t token = 0;
    std::memcpy(&token, replyHandle, sizeof token);
    return std::to_string(token);
}

std::vector<unsigned char> RecordBytes(const void* payload)
{
    if (payload == nullptr)
        return {};
    const auto header = Common::ReadMessageHeader(payload);
    const std::size_t size =
        header.recordSize >= static_cast<std::int32_t>(Common::kMessageHeaderSize)
            ? static_cast<std::size_t>(header.recordSize)
            : Common::kMessageHeaderSize;
    const auto* start = static_cast<const unsigned char*>(payload) - Common::kMessageHeaderSize;
    return std::vector<unsigned char>(start, start + size);
}

char* NewText(const std::string& text)
{
    auto* buffer = new char[text.size() + 1];
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// The arguments of a call as the texts it is recorded with.
template <class... T> std::vector<std::string> Texts(const T&... arguments)
{
    return {Arg(arguments)...};
}

} // namespace

FakeRuntimeWrapper::FakeRuntimeWrapper() = default;

FakeRuntimeWrapper::~FakeRuntimeWrapper()
{
    for (auto& [operation, queue] : records_)
        for (void* record : queue)
            Common::FreeMessageDeleter()(record);
}

// ---- observing ----

std::vector<RecordedCall> FakeRuntimeWrapper::Calls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

std::vector<RecordedCall> FakeRuntimeWrapper::CallsNamed(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RecordedCall> named;
    for (const auto& call : calls_)
        if (call.name == name)
            named.push_back(call);
    return named;
}

std::vector<std::string> FakeRuntimeWrapper::CallNames() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (const auto& call : calls_)
        names.push_back(call.name);
    return names;
}

std::size_t FakeRuntimeWrapper::CountOf(const std::string& name) const
{
    return CallsNamed(name).size();
}

void FakeRuntimeWrapper::ClearCalls()
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
}

std::vector<std::string> FakeRuntimeWrapper::ConsoleTexts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> texts;
    for (const auto& call : calls_)
        if ((call.name == "SendLogConsole" || call.name == "SendSyncLogConsole") &&
            !call.args.empty())
            texts.push_back(call.args.back());
    return texts;
}

std::vector<std::string> FakeRuntimeWrapper::ExecutionTexts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> texts;
    for (const auto& call : calls_)
        if (call.name == "SendLogExecution" && !call.args.empty())
            texts.push_back(call.args.back());
    return texts;
}

void FakeRuntimeWrapper::SetOnCall(std::function<void(const RecordedCall&)> observer)
{
    std::lock_guard<std::mutex> guard(lock_);
    onCall_ = std::move(observer);
}

void FakeRuntimeWrapper::Record(std::string name, std::vector<std::string> args,
                                std::vector<unsigned char> record)
{
    RecordedCall call{std::move(name), std::move(args), std::move(record)};
    std::function<void(const RecordedCall&)> observer;
    std::function<void()> failure;
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(call);
        observer = onCall_;
        const auto found = failures_.find(call.name);
        if (found != failures_.end())
            failure = found->second;
    }
    if (observer)
        observer(call);
    if (failure)
        failure();
}

// ---- scripting ----

void FakeRuntimeWrapper::SetAnswer(const std::string& command, const std::string& reply)
{
    std::lock_guard<std::mutex> guard(lock_);
    answers_[command] = reply;
}

void FakeRuntimeWrapper::QueueAnswer(const std::string& command, const std::string& reply)
{
    std::lock_guard<std::mutex> guard(lock_);
    queuedAnswers_[command].push_back(reply);
}

void FakeRuntimeWrapper::SetDefaultAnswer(const std::string& reply)
{
    std::lock_guard<std::mutex> guard(lock_);
    defaultAnswer_ = reply;
}

void FakeRuntimeWrapper::QueueReadAnswer(const std::string& reply)
{
    std::lock_guard<std::mutex> guard(lock_);
    readAnswers_.push_back(reply);
}

void FakeRuntimeWrapper::SetBinaryAnswer(std::vector<char> bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    binaryAnswer_ = std::move(bytes);
}

void FakeRuntimeWrapper::QueueBinaryAnswer(std::vector<char> bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    queuedBinaryAnswers_.push_back(std::move(bytes));
}

void FakeRuntimeWrapper::SetStatus(const std::string& operation, int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    statuses_[operation] = status;
}

void FakeRuntimeWrapper::QueueStatus(const std::string& operation, int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    queuedStatuses_[operation].push_back(status);
}

void FakeRuntimeWrapper::SetNextConnId(int id)
{
    std::lock_guard<std::mutex> guard(lock_);
    nextConnId_ = id;
}

void FakeRuntimeWrapper::SetAttribute(unsigned long attribute, unsigned long long value)
{
    std::lock_guard<std::mutex> guard(lock_);
    attributes_[attribute] = value;
}

void FakeRuntimeWrapper::AddOption(const std::string& option)
{
    std::lock_guard<std::mutex> guard(lock_);
    options_.insert(option);
}

void FakeRuntimeWrapper::SetSavedErrors(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    savedErrors_ = text;
}

std::string FakeRuntimeWrapper::ResourceOf(int conn) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = resources_.find(conn);
    return found != resources_.end() ? found->second : std::string();
}

void FakeRuntimeWrapper::SetIntResult(const std::string& operation, int value)
{
    std::lock_guard<std::mutex> guard(lock_);
    intResults_[operation] = value;
}

void FakeRuntimeWrapper::SetDoubleResult(const std::string& operation, double value)
{
    std::lock_guard<std::mutex> guard(lock_);
    doubleResults_[operation] = value;
}

void FakeRuntimeWrapper::SetBoolResult(const std::string& operation, bool value)
{
    std::lock_guard<std::mutex> guard(lock_);
    boolResults_[operation] = value;
}

void FakeRuntimeWrapper::SetTextResult(const std::string& operation, const std::string& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    textResults_[operation] = value;
}

void FakeRuntimeWrapper::SetPathLoss(const std::string& path, double loss)
{
    std::lock_guard<std::mutex> guard(lock_);
    pathLosses_[path] = loss;
}

void FakeRuntimeWrapper::SetPath(int kind, const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    paths_[kind] = path;
}

void FakeRuntimeWrapper::QueueRecord(const std::string& operation, void* record)
{
    std::lock_guard<std::mutex> guard(lock_);
    records_[operation].push_back(record);
}

void FakeRuntimeWrapper::FailOn(const std::string& operation, const std::string& message)
{
    FailOn(operation, [message]() { throw std::runtime_error(message); });
}

void FakeRuntimeWrapper::FailOn(const std::string& operation, std::function<void()> thrower)
{
    std::lock_guard<std::mutex> guard(lock_);
    failures_[operation] = std::move(thrower);
}

void FakeRuntimeWrapper::ClearFailures()
{
    std::lock_guard<std::mutex> guard(lock_);
    failures_.clear();
}

// ---- helpers; the caller holds the lock ----

int FakeRuntimeWrapper::NextStatus(const std::string& operation, int conn)
{
    int status = 0;
    auto queued = queuedStatuses_.find(operation);
    if (queued != queuedStatuses_.end() && !queued->second.empty())
    {
        status = queued->second.front();
        queued->second.pop_front();
    }
    else if (const auto fixed = statuses_.find(operation); fixed != statuses_.end())
        status = fixed->second;
    if (status < 0)
        connStatus_[conn] = status;
    return status;
}

int FakeRuntimeWrapper::IntResult(const std::string& operation, int fallback) const
{
    const auto found = intResults_.find(operation);
    return found != intResults_.end() ? found->second : fallback;
}

double FakeRuntimeWrapper::DoubleResult(const std::string& operation) const
{
    const auto found = doubleResults_.find(operation);
    return found != doubleResults_.end() ? found->second : 0.0;
}

bool FakeRuntimeWrapper::BoolResult(const std::string& operation, bool fallback) const
{
    const auto found = boolResults_.find(operation);
    return found != boolResults_.end() ? found->second : fallback;
}

std::string FakeRuntimeWrapper::TextResult(const std::string& operation) const
{
    const auto found = textResults_.find(operation);
    return found != textResults_.end() ? found->second : std::string();
}

void* FakeRuntimeWrapper::TakeRecord(const std::string& operation)
{
    auto found = records_.find(operation);
    if (found == records_.end() || found->second.empty())
        return nullptr;
    void* record = found->second.front();
    found->second.pop_front();
    return record;
}

std::string FakeRuntimeWrapper::AnswerFor(int, const std::string& command)
{
    auto queued = queuedAnswers_.find(command);
    if (queued != queuedAnswers_.end() && !queued->second.empty())
    {
        std::string reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    const auto found = answers_.find(command);
    return found != answers_.end() ? found->second : defaultAnswer_;
}

// ---- the operations marked Rec in common/RuntimeCallSignatures.h ----

template <class R> R FakeRuntimeWrapper::Recorded(const char* name, std::vector<std::string> args)
{
    Record(name, std::move(args));
    if constexpr (!std::is_void_v<R>)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if constexpr (std::is_same_v<R, int>)
            return IntResult(name, 0);
        else if constexpr (std::is_same_v<R, double>)
            return DoubleResult(name);
        else if constexpr (std::is_same_v<R, bool>)
            return BoolResult(name, false);
        else if constexpr (std::is_same_v<R, std::string>)
            return TextResult(name);
        else
            static_assert(!sizeof(R), "no scripted result of this type");
    }
}

#define VARNOCK_FAKE_BODY_Own(ret, name, parameters, arguments)
#define VARNOCK_FAKE_BODY_Rec(ret, name, parameters, arguments)                                    \
    ret FakeRuntimeWrapper::name parameters                                                        \
    {                                                                                              \
        return Recorded<ret>(#name, Texts arguments);                                              \
    }
#define VARNOCK_FAKE_BODY(ret, name, parameters, arguments, block, fake, ...)                      \
    VARNOCK_FAKE_BODY_##fake(ret, name, parameters, arguments)
#define VARNOCK_FAKE_CONSOLE_BODY(name, printfParameters, formatIndex, firstArg, parameters,       \
                                  arguments, ...)                                                  \
    VARNOCK_FAKE_BODY_Rec(void, name, parameters, arguments)
VARNOCK_RUNTIME_CALLS(VARNOCK_FAKE_BODY, VARNOCK_FAKE_CONSOLE_BODY)
#undef VARNOCK_FAKE_CONSOLE_BODY
#undef VARNOCK_FAKE_BODY
#undef VARNOCK_FAKE_BODY_Rec
#undef VARNOCK_FAKE_BODY_Own

// ---- IRuntimeWrapper ----

int FakeRuntimeWrapper::GetGlobalScpiDebugLevel()
{
    Record("GetGlobalScpiDebugLevel", {});
    std::lock_guard<std::mutex> guard(lock_);
    return scpiDebugLevel_;
}

void FakeRuntimeWrapper::SetGlobalScpiDebugLevel(int level)
{
    Record("SetGlobalScpiDebugLevel", {Arg(level)});
    std::lock_guard<std::mutex> guard(lock_);
    scpiDebugLevel_ = level;
}

std::string FakeRuntimeWrapper::GetPath(int kind)
{
    Record("GetPath", {Arg(kind)});
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = paths_.find(kind);
    return found != paths_.end() ? found->second : std::string();
}

std::string FakeRuntimeWrapper::GetFirmwareVersion()
{
    Record("GetFirmwareVersion", {});
    std::lock_guard<std::mutex> guard(lock_);
    return firmwareVersion_;
}

void FakeRuntimeWrapper::SetFirmwareVersion(std::string version)
{
    Record("SetFirmwareVersion", {version});
    std::lock_guard<std::mutex> guard(lock_);
    firmwareVersion_ = version;
}

bool FakeRuntimeWrapper::RemoteCopy(const char* first, const char* second, const char* third)
{
    Record("RemoteCopy", {Arg(first), Arg(second), Arg(third)});
    std::lock_guard<std::mutex> guard(lock_);
    return BoolResult("RemoteCopy", true);
}

// ---- ISending ----

double FakeRuntimeWrapper::SendSyncGetPathLoss(const char* path, double frequency, double value)
{
    return SendSyncGetPathLoss(std::string(Arg(path)), frequency, value);
}

double FakeRuntimeWrapper::SendSyncGetPathLoss(const std::string& path, double frequency,
                                               double value)
{
    Record("SendSyncGetPathLoss", {path, Arg(frequency), Arg(value)});
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pathLosses_.find(path);
    return found != pathLosses_.end() ? found->second : DoubleResult("SendSyncGetPathLoss");
}

void* FakeRuntimeWrapper::WaitForAsyncReply(const std::string& port)
{
    Record("WaitForAsyncReply", {port});
    std::lock_guard<std::mutex> guard(lock_);
    return TakeRecord("WaitForAsyncReply");
}

void* FakeRuntimeWrapper::WaitForAnyAsyncReply()
{
    Record("WaitForAnyAsyncReply", {});
    std::lock_guard<std::mutex> guard(lock_);
    return TakeRecord("WaitForAnyAsyncReply");
}

void* FakeRuntimeWrapper::SendSyncMsg(std::string port, std::string functionId)
{
    Record("SendSyncMsg", {port, functionId});
    std::lock_guard<std::mutex> guard(lock_);
    return TakeRecord("SendSyncMsg");
}

void* FakeRuntimeWrapper::SendSyncMsgData(std::string port, std::string functionId, void* record)
{
    Record("SendSyncMsgData", {port, functionId}, RecordBytes(record));
    std::lock_guard<std::mutex> guard(lock_);
    return TakeRecord("SendSyncMsgData");
}

void* FakeRuntimeWrapper::SendSyncMsgString(std::string port, std::string functionId,
                                            std::string text)
{
    Record("SendSyncMsgString", {port, functionId, text});
    std::lock_guard<std::mutex> guard(lock_);
    return TakeRecord("SendSyncMsgString");
}

void FakeRuntimeWrapper::SendAsyncMsgData(std::string port, std::string functionId, void* record)
{
    Record("SendAsyncMsgData", {port, functionId}, RecordBytes(record));
}

void FakeRuntimeWrapper::SendAsyncReplyMsgData(std::string port, std::string functionId,
                                               void* record)
{
    Record("SendAsyncReplyMsgData", {port, functionId}, RecordBytes(record));
}

void FakeRuntimeWrapper::SendReplyMsg(void*& replyHandle, std::string replyRoute, void* record)
{
    Record("SendReplyMsg", {TokenArg(replyHandle), replyRoute}, RecordBytes(record));
}

void FakeRuntimeWrapper::SendReplyMsgData(void*& replyHandle, std::string replyRoute, void* record)
{
    Record("SendReplyMsgData", {TokenArg(replyHandle), replyRoute}, RecordBytes(record));
}

void FakeRuntimeWrapper::SendReplyMsgString(void*& replyHandle, std::string replyRoute,
                                            std::string text)
{
    Record("SendReplyMsgString", {TokenArg(replyHandle), replyRoute, text});
}

void FakeRuntimeWrapper::FreeMessageRuntime(void* record)
{
    Record("FreeMessageRuntime", {record != nullptr ? "record" : "null"});
    Common::FreeMessageDeleter()(record);
}

// ---- ITrace ----

int FakeRuntimeWrapper::CreateTrace(const std::string& name)
{
    Record("CreateTrace", {name});
    std::lock_guard<std::mutex> guard(lock_);
    return IntResult("CreateTrace", nextTraceId_++);
}

// ---- ITimer ----

int FakeRuntimeWrapper::CreateTimer()
{
    Record("CreateTimer", {});
    std::lock_guard<std::mutex> guard(lock_);
    return IntResult("CreateTimer", nextTimerId_++);
}

int FakeRuntimeWrapper::CreateTimerManual(int timer)
{
    Record("CreateTimerManual", {Arg(timer)});
    std::lock_guard<std::mutex> guard(lock_);
    return IntResult("CreateTimerManual", nextTimerId_++);
}

// ---- ISnp ----

int FakeRuntimeWrapper::SnpCreateReader()
{
    Record("SnpCreateReader", {});
    std::lock_guard<std::mutex> guard(lock_);
    return IntResult("SnpCreateReader", nextReaderId_++);
}

void FakeRuntimeWrapper::SnpGetComplexValue(int reader, const char* parameter, double frequency,
                                            int portOut, int portIn, double& real,
                                            double& imaginary)
{
    Record("SnpGetComplexValue",
           {Arg(reader), Arg(parameter), Arg(frequency), Arg(portOut), Arg(portIn)});
    std::lock_guard<std::mutex> guard(lock_);
    real = DoubleResult("SnpGetComplexValueReal");
    imaginary = DoubleResult("SnpGetComplexValueImaginary");
}

// ---- IDeviceParam ----

bool FakeRuntimeWrapper::GetForceCommand()
{
    Record("GetForceCommand", {});
    return params_.GetForce();
}

void FakeRuntimeWrapper::SetForceCommand(bool force)
{
    Record("SetForceCommand", {Arg(force)});
    params_.SetForce(force);
}

void FakeRuntimeWrapper::SetDirtyAllParameters(int conn)
{
    Record("SetDirtyAllParameters", {Arg(conn)});
    params_.SetDirtyAll(conn);
}

void FakeRuntimeWrapper::SetDeviceParamDouble(int conn, const char* name, double value)
{
    Record("SetDeviceParamDouble", {Arg(conn), Arg(name), Arg(value)});
    params_.Set(conn, Arg(name), value);
}

void FakeRuntimeWrapper::SetDeviceParamBool(int conn, const char* name, bool value)
{
    Record("SetDeviceParamBool", {Arg(conn), Arg(name), Arg(value)});
    params_.Set(conn, Arg(name), value);
}

void FakeRuntimeWrapper::SetDeviceParamCharPtr(int conn, const char* name,
                                               std::size_t lengthWithNul, std::string value)
{
    Record("SetDeviceParamCharPtr",
           {Arg(conn), Arg(name), Arg(static_cast<unsigned long>(lengthWithNul)), value});
    params_.Set(conn, Arg(name), value);
}

void FakeRuntimeWrapper::SetDeviceParamInt(int conn, const char* name, int value)
{
    Record("SetDeviceParamInt", {Arg(conn), Arg(name), Arg(value)});
    params_.Set(conn, Arg(name), value);
}

void FakeRuntimeWrapper::SetDeviceParamChar(int conn, const char* name, char value)
{
    Record("SetDeviceParamChar", {Arg(conn), Arg(name), Arg(value)});
    params_.Set(conn, Arg(name), value);
}

void FakeRuntimeWrapper::SetDeviceParamByte(int conn, const char* name, unsigned char value)
{
    Record("SetDeviceParamByte", {Arg(conn), Arg(name), Arg(value)});
    params_.Set(conn, Arg(name), value);
}

double FakeRuntimeWrapper::GetDeviceParamDouble(int conn, const char* name)
{
    Record("GetDeviceParamDouble", {Arg(conn), Arg(name)});
    return params_.GetDouble(conn, Arg(name));
}

double FakeRuntimeWrapper::GetDeviceParamDouble(int conn, const char* name, bool& flag)
{
    Record("GetDeviceParamDouble", {Arg(conn), Arg(name)});
    flag = params_.IsDirty(conn, Arg(name));
    return params_.GetDouble(conn, Arg(name));
}

bool FakeRuntimeWrapper::GetDeviceParamBool(int conn, const char* name)
{
    Record("GetDeviceParamBool", {Arg(conn), Arg(name)});
    return params_.GetBool(conn, Arg(name));
}

bool FakeRuntimeWrapper::GetDeviceParamBool(int conn, const char* name, bool& flag)
{
    Record("GetDeviceParamBool", {Arg(conn), Arg(name)});
    flag = params_.IsDirty(conn, Arg(name));
    return params_.GetBool(conn, Arg(name));
}

namespace
{

// The store's text into the caller's buffer; the accessors pass 256 bytes.
void CopyParamText(const std::string& text, char* buffer)
{
    if (buffer == nullptr)
        return;
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

void FakeRuntimeWrapper::GetDeviceParamCharPtr(int conn, const char* name, char* buffer)
{
    Record("GetDeviceParamCharPtr", {Arg(conn), Arg(name)});
    CopyParamText(params_.GetText(conn, Arg(name)), buffer);
}

void FakeRuntimeWrapper::GetDeviceParamCharPtr(int conn, const char* name, bool& flag, char* buffer)
{
    Record("GetDeviceParamCharPtr", {Arg(conn), Arg(name)});
    flag = params_.IsDirty(conn, Arg(name));
    CopyParamText(params_.GetText(conn, Arg(name)), buffer);
}

int FakeRuntimeWrapper::GetDeviceParamInt(int conn, const char* name)
{
    Record("GetDeviceParamInt", {Arg(conn), Arg(name)});
    return params_.GetInt(conn, Arg(name));
}

int FakeRuntimeWrapper::GetDeviceParamInt(int conn, const char* name, bool& flag)
{
    Record("GetDeviceParamInt", {Arg(conn), Arg(name)});
    flag = params_.IsDirty(conn, Arg(name));
    return params_.GetInt(conn, Arg(name));
}

char FakeRuntimeWrapper::GetDeviceParamChar(int conn, const char* name)
{
    Record("GetDeviceParamChar", {Arg(conn), Arg(name)});
    return params_.GetChar(conn, Arg(name));
}

char FakeRuntimeWrapper::GetDeviceParamChar(int conn, const char* name, bool& flag)
{
    Record("GetDeviceParamChar", {Arg(conn), Arg(name)});
    flag = params_.IsDirty(conn, Arg(name));
    return params_.GetChar(conn, Arg(name));
}

unsigned char FakeRuntimeWrapper::GetDeviceParamByte(int conn, const char* name)
{
    Record("GetDeviceParamByte", {Arg(conn), Arg(name)});
    return params_.GetByte(conn, Arg(name));
}

unsigned char FakeRuntimeWrapper::GetDeviceParamByte(int conn, const char* name, bool& flag)
{
    Record("GetDeviceParamByte", {Arg(conn), Arg(name)});
    flag = params_.IsDirty(conn, Arg(name));
    return params_.GetByte(conn, Arg(name));
}

bool FakeRuntimeWrapper::GetDeviceParamDirtyFlag(int conn, const char* name)
{
    Record("GetDeviceParamDirtyFlag", {Arg(conn), Arg(name)});
    return params_.IsDirty(conn, Arg(name));
}

void FakeRuntimeWrapper::SetDeviceParamDirtyFlag(int conn, const char* name, bool dirty)
{
    Record("SetDeviceParamDirtyFlag", {Arg(conn), Arg(name), Arg(dirty)});
    params_.SetDirty(conn, Arg(name), dirty);
}

// ---- IVisaInternal ----

int FakeRuntimeWrapper::VisaOpenConn(const char* resource, int* connId, int timeoutMs)
{
    Record("VisaOpenConn", {Arg(resource), Arg(timeoutMs)});
    std::lock_guard<std::mutex> guard(lock_);
    const int id = nextConnId_++;
    resources_[id] = Arg(resource);
    if (connId != nullptr)
        *connId = id;
    return NextStatus("VisaOpenConn", id);
}

int FakeRuntimeWrapper::VisaCloseConn(int conn)
{
    Record("VisaCloseConn", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    const int status = NextStatus("VisaCloseConn", conn);
    connStatus_.erase(conn);
    lastWritten_.erase(conn);
    return status;
}

int FakeRuntimeWrapper::VisaQueryConn(int conn, const char* command, char** reply, int mode)
{
    Record("VisaQueryConn", {Arg(conn), Arg(command), Arg(mode)});
    std::lock_guard<std::mutex> guard(lock_);
    const std::string answer = AnswerFor(conn, Arg(command));
    if (reply != nullptr)
        *reply = NewText(answer);
    return NextStatus("VisaQueryConn", conn);
}

char* FakeRuntimeWrapper::VisaReadConnBinary(int conn, int* length, int* status)
{
    Record("VisaReadConnBinary", {Arg(conn), Arg(length != nullptr ? *length : -1)});
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<char> bytes = binaryAnswer_;
    if (!queuedBinaryAnswers_.empty())
    {
        bytes = std::move(queuedBinaryAnswers_.front());
        queuedBinaryAnswers_.pop_front();
    }
    std::size_t count = bytes.size();
    if (length != nullptr && *length > 0)
        count = std::min(count, static_cast<std::size_t>(*length));
    auto* buffer = new char[count > 0 ? count : 1];
    if (count > 0) // an empty answer has no bytes to copy (and data() may be null)
        std::memcpy(buffer, bytes.data(), count);
    if (length != nullptr)
        *length = static_cast<int>(count);
    const int result = NextStatus("VisaReadConnBinary", conn);
    if (status != nullptr)
        *status = result;
    return buffer;
}

int FakeRuntimeWrapper::VisaReadConn(int conn, char** reply, int mode)
{
    Record("VisaReadConn", {Arg(conn), Arg(mode)});
    std::lock_guard<std::mutex> guard(lock_);
    std::string answer;
    if (!readAnswers_.empty())
    {
        answer = readAnswers_.front();
        readAnswers_.pop_front();
    }
    else
    {
        const auto written = lastWritten_.find(conn);
        answer = written != lastWritten_.end() ? AnswerFor(conn, written->second) : defaultAnswer_;
    }
    if (reply != nullptr)
        *reply = NewText(answer);
    return NextStatus("VisaReadConn", conn);
}

int FakeRuntimeWrapper::VisaWriteConn(int conn, const char* data, int length)
{
    std::string text;
    if (data != nullptr)
        text = length < 0 ? std::string(data) : std::string(data, static_cast<std::size_t>(length));
    Record("VisaWriteConn", {Arg(conn), text, Arg(length)});
    std::lock_guard<std::mutex> guard(lock_);
    lastWritten_[conn] = text;
    return NextStatus("VisaWriteConn", conn);
}

int FakeRuntimeWrapper::VisaWriteAndWaitTillDone(int conn, const char* command, int timeoutMs,
                                                 bool flag)
{
    Record("VisaWriteAndWaitTillDone", {Arg(conn), Arg(command), Arg(timeoutMs), Arg(flag)});
    std::lock_guard<std::mutex> guard(lock_);
    return NextStatus("VisaWriteAndWaitTillDone", conn);
}

int FakeRuntimeWrapper::VisaGetStatus(int conn)
{
    Record("VisaGetStatus", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    const auto queued = queuedStatuses_.find("VisaGetStatus");
    if (statuses_.count("VisaGetStatus") != 0 ||
        (queued != queuedStatuses_.end() && !queued->second.empty()))
        return NextStatus("VisaGetStatus", conn);
    const auto found = connStatus_.find(conn);
    return found != connStatus_.end() ? found->second : 0;
}

void FakeRuntimeWrapper::VisaResetStatus(int conn)
{
    Record("VisaResetStatus", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    connStatus_.erase(conn);
}

bool FakeRuntimeWrapper::VisaCheckOption(int conn, const char* option)
{
    Record("VisaCheckOption", {Arg(conn), Arg(option)});
    std::lock_guard<std::mutex> guard(lock_);
    return options_.count(Arg(option)) != 0;
}

void FakeRuntimeWrapper::VisaGetSavedErrors(int conn, char** text, int mode)
{
    Record("VisaGetSavedErrors", {Arg(conn), Arg(mode)});
    std::lock_guard<std::mutex> guard(lock_);
    if (text != nullptr)
        *text = NewText(savedErrors_);
}

int FakeRuntimeWrapper::VisaSaveErrorQueue(int conn)
{
    Record("VisaSaveErrorQueue", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    return NextStatus("VisaSaveErrorQueue", conn);
}

void FakeRuntimeWrapper::VisaGetResource(int conn, char** text)
{
    Record("VisaGetResource", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = resources_.find(conn);
    if (text != nullptr)
        *text = NewText(found != resources_.end() ? found->second : std::string());
}

int FakeRuntimeWrapper::VisaConnSetAttr(int conn, unsigned long attribute, unsigned long long value)
{
    Record("VisaConnSetAttr", {Arg(conn), Arg(attribute), Arg(value)});
    std::lock_guard<std::mutex> guard(lock_);
    return NextStatus("VisaConnSetAttr", conn);
}

int FakeRuntimeWrapper::VisaConnGetAttr(int conn, unsigned long attribute,
                                        unsigned long long* value)
{
    Record("VisaConnGetAttr", {Arg(conn), Arg(attribute)});
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = attributes_.find(attribute);
    if (value != nullptr)
        *value = found != attributes_.end() ? found->second : 0;
    return NextStatus("VisaConnGetAttr", conn);
}

int FakeRuntimeWrapper::VisaGetSession(int conn)
{
    Record("VisaGetSession", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    return IntResult("VisaGetSession", conn);
}

void FakeRuntimeWrapper::VisaReadUntilBufferEmpty(int conn, std::string& text)
{
    Record("VisaReadUntilBufferEmpty", {Arg(conn)});
    std::lock_guard<std::mutex> guard(lock_);
    text = savedErrors_;
}

} // namespace Tollmark::Varnock::Testing
