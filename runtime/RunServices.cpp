#include "runtime/RunServices.h"

#include "runtime/EmulationTexts.h"

#include "runtime/procedure/RecordBuilder.h"

#include <cmath>
#include <cstring>

namespace Tollmark::Varnock::Runtime
{
namespace
{

std::vector<DeviceParamStore::Declaration> Declarations(const BlockCatalogue& catalogue)
{
    std::vector<DeviceParamStore::Declaration> out;
    for (const auto& p : catalogue.DeviceParameters())
        out.push_back({p.id, p.defaultValue.value_or("")});
    return out;
}

const char* const kGeneratorFunction = "GetSigGenSettings";

// A plain host name or address: letters, digits, dots, hyphens, colons (IPv6).
bool PlainHost(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return false;
    return host.find("..") == std::string::npos;
}

} // namespace

RunServices::RunServices(Console& console, ResultsStore& results, const Procedure& procedure,
                         const BlockCatalogue& catalogue, PathLossTable paths)
    : console_(console), results_(results), procedure_(procedure), catalogue_(catalogue),
      paths_(std::move(paths)), params_(Declarations(catalogue)), dutFolder_(results.RunFolder())
{
    for (const auto& b : procedure.blocks)
    {
        auto& state = blocks_[b.name];
        state.emulation = b.emulation;
        state.logLevel = b.logLevel;
    }
    if (procedure.generator)
        generator_ = *procedure.generator;
}

RunServices::BlockState& RunServices::Block(const std::string& block)
{
    return blocks_[block];
}

void RunServices::SetCurrentCall(const std::string& block, const CallContext& context)
{
    diagnostics_.StepStarted(block);
    std::lock_guard lock(mutex_);
    auto& state = Block(block);
    state.context = context;
    state.stepError.clear();
}

std::string RunServices::TakeStepError(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return std::exchange(Block(block).stepError, std::string());
}

void RunServices::SetGenerator(const GeneratorSettings& settings)
{
    std::lock_guard lock(mutex_);
    for (const auto& [id, value] : settings)
        generator_[id] = value;
}

ResultContext RunServices::ContextOf(const std::string& block)
{
    std::lock_guard lock(mutex_);
    const auto& c = Block(block).context;
    return {c.repetition, c.testStepId, c.loopNumber, c.loopValues, block};
}

// ---- runtime state ---------------------------------------------------------

std::string RunServices::GetTestProcedureName()
{
    return procedure_.name;
}
int RunServices::GetGlobalScpiDebugLevel()
{
    std::lock_guard lock(mutex_);
    return scpiDebugLevel_;
}
void RunServices::SetGlobalScpiDebugLevel(int level)
{
    std::lock_guard lock(mutex_);
    scpiDebugLevel_ = level;
}
int RunServices::GetGlobalLogLevel(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return Block(block).logLevel;
}
void RunServices::SetBlockLogLevel(const std::string& block, int level)
{
    std::lock_guard lock(mutex_);
    Block(block).logLevel = level;
}

std::string RunServices::GetPath(int kind)
{
    std::filesystem::path folder;
    if (kind == 1)
        folder = std::filesystem::absolute(procedure_.file).parent_path();
    else if (kind == 6)
    {
        std::lock_guard lock(mutex_);
        folder = dutFolder_;
    }
    else
        throw std::runtime_error("GetPath: kind " + std::to_string(kind) +
                                 " is not known to this runtime (1: procedure folder, 6: DUT "
                                 "result folder)");
    std::filesystem::create_directories(folder);
    auto text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string RunServices::GetFirmwareVersion(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return Block(block).firmware;
}
void RunServices::SetFirmwareVersion(const std::string& block, const std::string& version)
{
    std::lock_guard lock(mutex_);
    Block(block).firmware = version;
}

void RunServices::SequencerAbort(const std::string& block, int reason)
{
    console_.Message(Console::Level::Error, block,
                     "asks to abort the run (reason " + std::to_string(reason) + ")");
    sequencerAbort_ = true;
}

void RunServices::WaitAll(const std::string&)
{
    // Every call of this runtime completes before it answers: nothing is pending.
}

void RunServices::SetDutFolderName(const std::string& block, const std::string& folder)
{
    const std::filesystem::path name(folder);
    if (folder.empty() || name.is_absolute() || folder.find("..") != std::string::npos ||
        folder.find('/') != std::string::npos || folder.find('\\') != std::string::npos)
        throw std::runtime_error("SetDutFolderName: \"" + folder + "\" is not a plain folder name");
    std::lock_guard lock(mutex_);
    dutFolder_ = results_.RunFolder() / folder;
    console_.Message(Console::Level::Detail, block, "DUT result folder " + dutFolder_.string());
}

bool RunServices::RemoteCopy(const std::string& block, const std::string& source,
                             const std::string& host, const std::string&)
{
    if (!PlainHost(host))
    {
        console_.Message(Console::Level::Error, block,
                         "RemoteCopy: \"" + host + "\" is not a plain host name or address");
        return false;
    }
    auto path = source;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::path from(path);
    if (from.is_relative())
        from = std::filesystem::absolute(procedure_.file).parent_path() / from;
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error))
    {
        console_.Message(Console::Level::Warning, block,
                         "RemoteCopy: " + from.string() + " is not there");
        return false;
    }
    const auto folder = results_.RunFolder() / "remote" / host;
    std::filesystem::create_directories(folder, error);
    std::filesystem::copy_file(from, folder / from.filename(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        console_.Message(Console::Level::Error, block, "RemoteCopy: " + error.message());
        return false;
    }
    console_.Message(Console::Level::Detail, block,
                     "copied " + from.string() + " to " + (folder / from.filename()).string());
    return true;
}

// ---- logs and results ------------------------------------------------------

void RunServices::SendLogExecution(const std::string& block, const std::string& text)
{
    results_.AppendExecution("[" + block + "] " + text);
}

void RunServices::SendLogConsole(const std::string& block, int level, const std::string& text)
{
    bool emulated = false;
    {
        std::lock_guard lock(mutex_);
        emulated = Block(block).emulation;
    }
    constexpr int kError = 1;
    constexpr int kWarning = 2;
    constexpr int kInformation = 3;
    if (emulated && (level == kError || level == kWarning) && ExpectedInEmulation(text))
    {
        console_.BlockMessage(block, kInformation, "expected in emulation: " + text);
        return;
    }
    if (level == kError)
    {
        std::lock_guard lock(mutex_);
        auto& state = Block(block);
        if (state.stepError.empty())
            state.stepError = text;
    }
    console_.BlockMessage(block, level, text);
}

void RunServices::LogResult(const std::string& block, unsigned int kind, const std::string& tag,
                            const std::string& header, const std::string& unit,
                            const std::string& value)
{
    ResultRecord record;
    record.context = ContextOf(block);
    record.resultTag = tag;
    record.kind = kind == 0 ? "timing" : kind == 1 ? "result" : std::to_string(kind);
    record.name = header;
    record.unit = unit;
    record.value = value;
    results_.AddResult(record);
    console_.Message(Console::Level::Info, block,
                     record.kind + " " + header + " = " + value + (unit.empty() ? "" : " " + unit));
}

void RunServices::SendSyncLogResult(const std::string& block, unsigned int kind,
                                    const std::string& tag, const std::string& header,
                                    const std::string& unit, const std::string& value)
{
    LogResult(block, kind, tag, header, unit, value);
}

void RunServices::SendSyncLogResultDouble(const std::string& block, unsigned int kind,
                                          const std::string& tag, const std::string& header,
                                          const std::string& unit, unsigned int decimalPlaces,
                                          double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(std::min(decimalPlaces, 30u)), value);
    LogResult(block, kind, tag, header, unit, text);
}

void RunServices::SendSyncLogResultInt(const std::string& block, unsigned int kind,
                                       const std::string& tag, const std::string& header,
                                       const std::string& unit, int value)
{
    LogResult(block, kind, tag, header, unit, std::to_string(value));
}

void RunServices::SendSyncLogResultByte(const std::string& block, unsigned int kind,
                                        const std::string& tag, const std::string& header,
                                        const std::string& unit, std::uint8_t value)
{
    LogResult(block, kind, tag, header, unit, std::to_string(value));
}

double RunServices::SendSyncGetPathLoss(const std::string&, const std::string& path,
                                        double frequency, double)
{
    return paths_.Transmission(path, frequency);
}

// ---- messages: the generator stand-in --------------------------------------

Link::RecordBytes RunServices::GeneratorReply(Link::RecordView request)
{
    const auto* rule = catalogue_.RequiredFunction(kGeneratorFunction);
    if (!rule)
        throw std::runtime_error("the block declares no GetSigGenSettings function");
    namespace W = Common::Link;
    const bool headed = request.size() >= W::kRecordHeaderSize;
    const W::RecordContext asked =
        headed ? W::ReadRecordContext(request.data()) : W::RecordContext{};
    CallContext context;
    if (headed)
    {
        context.repetition = asked.word0;
        context.testStepId = asked.word1;
        context.loopNumber = asked.word3;
    }
    std::vector<std::pair<std::string, std::string>> values;
    {
        std::lock_guard lock(mutex_);
        values.assign(generator_.begin(), generator_.end());
    }
    auto reply = BuildRecord(rule->replies, values, context);
    if (headed)
    {
        // The reply carries the five context values of the call it answers.
        W::RecordContext answered = W::ReadRecordContext(reply.data());
        answered.word2 = asked.word2;
        answered.byte = asked.byte;
        W::WriteRecordHeader(reply.data(), answered, W::ReadRecordSize(reply.data()));
    }
    return reply;
}

std::optional<Link::RecordBytes> RunServices::SendSyncMsgData(const std::string& block,
                                                              const std::string& port,
                                                              const std::string& functionId,
                                                              Link::RecordView record)
{
    if (port != catalogue_.OutPort() || functionId != kGeneratorFunction)
        throw std::runtime_error("no block of this run answers " + functionId + " on port " + port);
    console_.Message(Console::Level::Detail, block, "generator settings requested");
    return GeneratorReply(record);
}

void RunServices::SendAsyncMsgData(const std::string& block, const std::string& port,
                                   const std::string& functionId, Link::RecordView record)
{
    SendSyncMsgData(block, port, functionId, record); // checked and answered; the answer is dropped
}

void RunServices::SendAsyncReplyMsgData(const std::string& block, const std::string& port,
                                        const std::string& functionId, Link::RecordView record)
{
    auto reply = SendSyncMsgData(block, port, functionId, record);
    std::lock_guard lock(mutex_);
    pendingReplies_[{block, port}] = std::move(*reply);
}

std::optional<Link::RecordBytes> RunServices::WaitForAsyncReply(const std::string& block,
                                                                const std::string& port)
{
    std::lock_guard lock(mutex_);
    const auto found = pendingReplies_.find({block, port});
    if (found == pendingReplies_.end())
        return std::nullopt;
    auto reply = std::move(found->second);
    pendingReplies_.erase(found);
    return reply;
}

std::optional<Link::RecordBytes> RunServices::WaitForAnyAsyncReply(const std::string& block)
{
    std::lock_guard lock(mutex_);
    for (auto it = pendingReplies_.begin(); it != pendingReplies_.end(); ++it)
        if (it->first.first == block)
        {
            auto reply = std::move(it->second);
            pendingReplies_.erase(it);
            return reply;
        }
    return std::nullopt;
}

// ---- traces ----------------------------------------------------------------

int RunServices::CreateTrace(const std::string& name)
{
    return static_cast<int>(traces_.Create(name));
}
void RunServices::DeleteTrace(int trace)
{
    traces_.Delete(static_cast<std::uint32_t>(trace));
}
void RunServices::SetTraceUnitLine(int trace, const std::string& line)
{
    traces_.SetUnitLine(static_cast<std::uint32_t>(trace), line);
}
void RunServices::SetTraceHeaderLine(int trace, const std::string& line)
{
    traces_.SetHeaderLine(static_cast<std::uint32_t>(trace), line);
}
void RunServices::AddTraceCommentLine(int trace, const std::string& line)
{
    traces_.AddCommentLine(static_cast<std::uint32_t>(trace), line);
}
void RunServices::AddTraceColumnFromStringUnit(int trace, const std::string& values, char separator,
                                               const std::string& name, const std::string& unit,
                                               int)
{
    traces_.AddColumn(static_cast<std::uint32_t>(trace), values, separator, name, unit);
}

void RunServices::SendAsyncLogTrace(const std::string& block, const std::string&, int trace,
                                    std::uint8_t, const std::string&)
{
    const auto id = static_cast<std::uint32_t>(trace);
    const auto file = results_.AddTrace(traces_.Name(id), traces_.Csv(id), ContextOf(block));
    traces_.MarkLogged(id, block);
    console_.Message(Console::Level::Info, block, "trace written to " + file.string());
}

// ---- timers ----------------------------------------------------------------

int RunServices::CreateTimer()
{
    return static_cast<int>(timers_.Create());
}
int RunServices::CreateTimerManual(int)
{
    return static_cast<int>(timers_.Create());
}
void RunServices::DeleteTimer(int t)
{
    timers_.Delete(static_cast<std::uint32_t>(t));
}
void RunServices::DeleteTimerManual(int t)
{
    timers_.Delete(static_cast<std::uint32_t>(t));
}
void RunServices::StartTimer(int t)
{
    timers_.Start(static_cast<std::uint32_t>(t));
}
void RunServices::StartTimerManual(int t)
{
    timers_.Start(static_cast<std::uint32_t>(t));
}
void RunServices::StopTimer(int t)
{
    timers_.Stop(static_cast<std::uint32_t>(t));
}
void RunServices::StopTimerManual(int t)
{
    timers_.Stop(static_cast<std::uint32_t>(t));
}
double RunServices::GetElapsedTime(int t)
{
    return timers_.ElapsedSeconds(static_cast<std::uint32_t>(t));
}
double RunServices::GetElapsedTimeManual(int t)
{
    return timers_.ElapsedSeconds(static_cast<std::uint32_t>(t));
}
double RunServices::GetElapsedTimeMs(int t)
{
    return timers_.ElapsedMs(static_cast<std::uint32_t>(t));
}
double RunServices::GetElapsedTimeMsManual(int t)
{
    return timers_.ElapsedMs(static_cast<std::uint32_t>(t));
}

// ---- Touchstone readers ----------------------------------------------------

int RunServices::SnpCreateReader()
{
    return static_cast<int>(readers_.Create());
}
void RunServices::SnpDeleteSnpReader(int reader)
{
    readers_.Delete(static_cast<std::uint32_t>(reader));
}
int RunServices::SnpReadFile(int reader, const std::string& path)
{
    std::string error;
    const int result = readers_.ReadFile(static_cast<std::uint32_t>(reader), path, error);
    if (result != 0)
        console_.Message(Console::Level::Error, "runtime", "SnpReadFile: " + error);
    return result;
}
double RunServices::SnpGetAbsValue(int reader, const std::string& parameter, double frequency,
                                   int portOut, int portIn)
{
    return std::abs(
        readers_.Value(static_cast<std::uint32_t>(reader), parameter, frequency, portOut, portIn));
}
double RunServices::SnpGetPhase(int reader, const std::string& parameter, double frequency,
                                int portOut, int portIn)
{
    return std::arg(readers_.Value(static_cast<std::uint32_t>(reader), parameter, frequency,
                                   portOut, portIn)) *
           180.0 / M_PI;
}
Link::ComplexValue RunServices::SnpGetComplexValue(int reader, const std::string& parameter,
                                                   double frequency, int portOut, int portIn)
{
    const auto v =
        readers_.Value(static_cast<std::uint32_t>(reader), parameter, frequency, portOut, portIn);
    return {v.real(), v.imag()};
}

// ---- device parameters -----------------------------------------------------

bool RunServices::GetForceCommand(const std::string& block)
{
    return params_.Force(block);
}
void RunServices::SetForceCommand(const std::string& block, bool force)
{
    params_.SetForce(block, force);
}
void RunServices::SetDirtyAllParameters(int conn)
{
    params_.SetDirtyAll(static_cast<std::uint32_t>(conn));
}
void RunServices::SetDeviceParamDouble(int conn, const std::string& name, double value)
{
    params_.SetDouble(static_cast<std::uint32_t>(conn), name, value);
}
void RunServices::SetDeviceParamInt(int conn, const std::string& name, int value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value);
}
void RunServices::SetDeviceParamBool(int conn, const std::string& name, bool value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value ? 1 : 0);
}
void RunServices::SetDeviceParamChar(int conn, const std::string& name, char value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value);
}
void RunServices::SetDeviceParamByte(int conn, const std::string& name, std::uint8_t value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value);
}
void RunServices::SetDeviceParamCharPtr(int conn, const std::string& name, std::uint64_t,
                                        const std::string& value)
{
    params_.SetText(static_cast<std::uint32_t>(conn), name, value);
}
void RunServices::SetDeviceParamDirtyFlag(int conn, const std::string& name, bool dirty)
{
    params_.SetDirty(static_cast<std::uint32_t>(conn), name, dirty);
}
double RunServices::GetDeviceParamDouble(int conn, const std::string& name)
{
    return params_.GetDouble(static_cast<std::uint32_t>(conn), name);
}
int RunServices::GetDeviceParamInt(int conn, const std::string& name)
{
    return static_cast<int>(params_.GetInt(static_cast<std::uint32_t>(conn), name));
}
bool RunServices::GetDeviceParamBool(int conn, const std::string& name)
{
    return params_.GetDouble(static_cast<std::uint32_t>(conn), name) != 0.0;
}
char RunServices::GetDeviceParamChar(int conn, const std::string& name)
{
    return static_cast<char>(params_.GetInt(static_cast<std::uint32_t>(conn), name));
}
std::uint8_t RunServices::GetDeviceParamByte(int conn, const std::string& name)
{
    return static_cast<std::uint8_t>(params_.GetInt(static_cast<std::uint32_t>(conn), name));
}
std::string RunServices::GetDeviceParamCharPtr(int conn, const std::string& name)
{
    return params_.GetText(static_cast<std::uint32_t>(conn), name);
}
bool RunServices::GetDeviceParamDirtyFlag(int conn, const std::string& name)
{
    return params_.Dirty(static_cast<std::uint32_t>(conn), name);
}
// The flag that comes with a value is the parameter's dirty flag.
Link::Flagged<double> RunServices::GetDeviceParamDouble1(int conn, const std::string& name)
{
    return {GetDeviceParamDouble(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<int> RunServices::GetDeviceParamInt1(int conn, const std::string& name)
{
    return {GetDeviceParamInt(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<bool> RunServices::GetDeviceParamBool1(int conn, const std::string& name)
{
    return {GetDeviceParamBool(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<char> RunServices::GetDeviceParamChar1(int conn, const std::string& name)
{
    return {GetDeviceParamChar(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<std::uint8_t> RunServices::GetDeviceParamByte1(int conn, const std::string& name)
{
    return {GetDeviceParamByte(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<std::string> RunServices::GetDeviceParamCharPtr1(int conn, const std::string& name)
{
    return {GetDeviceParamCharPtr(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}

// ---- VISA sessions ---------------------------------------------------------

bool RunServices::Emulated(int conn)
{
    std::lock_guard lock(mutex_);
    return emulatedConnections_.count(conn) != 0;
}

Link::VisaOpened RunServices::VisaOpenConn(const std::string& resource, const std::string& block,
                                           int timeoutMs)
{
    {
        std::lock_guard lock(mutex_);
        if (Block(block).emulation)
        {
            // An instance in emulation mode gets a connection without an instrument.
            const int conn = nextEmulatedConnection_++;
            emulatedConnections_.insert(conn);
            return {0, conn};
        }
    }
    std::string target = resource;
    if (simulator_)
        if (const auto sim = simulator_->ResourceFor(resource))
            target = *sim;
    int conn = 0;
    const auto status = visa_.VisaOpenConn(target, timeoutMs, conn);
    diagnostics_.Opened(conn, block);
    console_.Message(status < 0 ? Console::Level::Error : Console::Level::Detail, block,
                     "VISA open " + target +
                         (status < 0 ? " failed: " + visa_.LastErrorText(conn)
                                     : " as connection " + std::to_string(conn)));
    return {status, conn};
}

int RunServices::VisaCloseConn(int conn)
{
    if (Emulated(conn))
    {
        std::lock_guard lock(mutex_);
        emulatedConnections_.erase(conn);
        return 0;
    }
    return visa_.VisaCloseConn(conn);
}

Link::VisaText RunServices::VisaQueryConn(int conn, const std::string& command, int mode)
{
    if (Emulated(conn))
        return {0, {}};
    Link::VisaText answer;
    answer.status = visa_.VisaQueryConn(conn, command, answer.text, mode);
    return answer;
}

Link::VisaText RunServices::VisaReadConn(int conn, int mode)
{
    if (Emulated(conn))
        return {0, {}};
    Link::VisaText answer;
    answer.status = visa_.VisaReadConn(conn, answer.text, mode);
    return answer;
}

Link::VisaText RunServices::VisaReadConnBinary(int conn, int length)
{
    if (Emulated(conn))
        return {0, {}};
    Link::VisaText answer;
    answer.status = visa_.VisaReadConnBinary(conn, length, answer.text);
    return answer;
}

int RunServices::VisaWriteConn(int conn, int declaredLength, std::string_view data)
{
    if (Emulated(conn))
        return 0;
    return visa_.VisaWriteConn(conn, data, declaredLength);
}

int RunServices::VisaWriteAndWaitTillDone(int conn, std::string_view command, int timeoutMs,
                                          bool flag)
{
    if (Emulated(conn))
        return 0;
    return visa_.VisaWriteAndWaitTillDone(conn, command, timeoutMs, flag);
}

int RunServices::VisaGetStatus(int conn)
{
    return Emulated(conn) ? 0 : visa_.VisaGetStatus(conn);
}
void RunServices::VisaResetStatus(int conn)
{
    if (!Emulated(conn))
        visa_.VisaResetStatus(conn);
}
bool RunServices::VisaCheckOption(int conn, const std::string& option)
{
    return !Emulated(conn) && visa_.VisaCheckOption(conn, option);
}
std::string RunServices::VisaGetSavedErrors(int conn, int mode)
{
    return Emulated(conn) ? std::string() : visa_.VisaGetSavedErrors(conn, mode);
}
int RunServices::VisaSaveErrorQueue(int conn)
{
    return Emulated(conn) ? 0 : visa_.VisaSaveErrorQueue(conn);
}
std::string RunServices::VisaGetResource(int conn)
{
    return Emulated(conn) ? std::string() : visa_.VisaGetResource(conn);
}
int RunServices::VisaConnSetAttr(int conn, std::uint32_t attribute, std::uint64_t value)
{
    return Emulated(conn) ? 0 : visa_.VisaConnSetAttr(conn, attribute, value);
}
Link::VisaAttribute RunServices::VisaConnGetAttr(int conn, std::uint32_t attribute)
{
    if (Emulated(conn))
        return {0, 0};
    unsigned long long value = 0;
    const auto status = visa_.VisaConnGetAttr(conn, attribute, value);
    return {status, value};
}
int RunServices::VisaGetSession(int conn)
{
    return Emulated(conn) ? conn : visa_.VisaGetSession(conn);
}
int RunServices::VisaGetBufferSize(int conn)
{
    return Emulated(conn) ? 0 : visa_.VisaGetBufferSize(conn);
}
std::string RunServices::VisaGetBuffer(int conn, int size)
{
    return Emulated(conn) ? std::string() : visa_.VisaGetBuffer(conn, size);
}

} // namespace Tollmark::Varnock::Runtime
