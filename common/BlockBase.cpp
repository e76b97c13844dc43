// BlockBase: identity from the instance record, the console filter and log
// forms, block-local timers, and the forwarding of every other service to the
// runtime wrapper.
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
std::string FieldText(const char (&field)[kBlockInstanceNameLength])
{
    return std::string(field, strnlen(field, kBlockInstanceNameLength));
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

// ---- ISending: logs ----

void BlockBase::LogConsoleLocked(int level, const std::string& text)
{
    if (PassesConsoleFilter(blockLogLevel, level))
        runtime->SendLogConsole(level, text);
}

void BlockBase::SendLogExecution(const char* format, ...)
{
    VARNOCK_FORMAT_ARGS(text, format)
    BlockBase::SendLogExecution(text);
}
void BlockBase::SendLogExecution(const std::string& text)
{
    Forward([&](IRuntimeWrapper& r) { r.SendLogExecution(text); });
}

// The four console forms, one row each: X(name, the parameters before the
// text, their arguments). Each row gives a printf form, which formats only a
// message its level lets through and hands the bounded text to its text
// form, and the text form, which filters and forwards under the runtime lock.
#define VARNOCK_BLOCK_CONSOLE_FORMS(X)                                                             \
    X(SendLogConsole, (int level, int colour), (level, colour))                                    \
    X(SendLogConsole, (int level), (level))                                                        \
    X(SendSyncLogConsole, (int level, int colour), (level, colour))                                \
    X(SendSyncLogConsole, (int level), (level))
#define VARNOCK_UNPARENTHESISED(...) __VA_ARGS__
#define VARNOCK_BLOCK_CONSOLE_BODIES(name, leading, leadingArguments)                              \
    void BlockBase::name(VARNOCK_UNPARENTHESISED leading, const char* format, ...)                 \
    {                                                                                              \
        if (!PassesConsoleFilter(blockLogLevel, level))                                            \
            return;                                                                                \
        VARNOCK_FORMAT_ARGS(text, format)                                                          \
        BlockBase::name(VARNOCK_UNPARENTHESISED leadingArguments, text);                           \
    }                                                                                              \
    void BlockBase::name(VARNOCK_UNPARENTHESISED leading, const std::string& text)                 \
    {                                                                                              \
        if (PassesConsoleFilter(blockLogLevel, level))                                             \
            Forward([&](IRuntimeWrapper& r)                                                        \
                    { r.name(VARNOCK_UNPARENTHESISED leadingArguments, text); });                  \
    }
VARNOCK_BLOCK_CONSOLE_FORMS(VARNOCK_BLOCK_CONSOLE_BODIES)
#undef VARNOCK_BLOCK_CONSOLE_BODIES
#undef VARNOCK_UNPARENTHESISED
#undef VARNOCK_BLOCK_CONSOLE_FORMS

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

// ---- everything else: forwarded to the wrapper ----

#define VARNOCK_BLOCK_BODY_Own(ret, name, parameters, arguments)
#define VARNOCK_BLOCK_BODY_Fwd(ret, name, parameters, arguments)                                   \
    ret BlockBase::name parameters                                                                 \
    {                                                                                              \
        return Forward([&](IRuntimeWrapper& r) { return r.name arguments; });                      \
    }
#define VARNOCK_BLOCK_BODY(ret, name, parameters, arguments, block, ...)                           \
    VARNOCK_BLOCK_BODY_##block(ret, name, parameters, arguments)
VARNOCK_RUNTIME_STATE_CALLS(VARNOCK_BLOCK_BODY)
VARNOCK_SENDING_CALLS(VARNOCK_BLOCK_BODY)
VARNOCK_TRACE_CALLS(VARNOCK_BLOCK_BODY)
VARNOCK_TIMER_CALLS(VARNOCK_BLOCK_BODY)
VARNOCK_SNP_CALLS(VARNOCK_BLOCK_BODY)
VARNOCK_DEVICE_PARAM_CALLS(VARNOCK_BLOCK_BODY)
#undef VARNOCK_BLOCK_BODY
#undef VARNOCK_BLOCK_BODY_Fwd
#undef VARNOCK_BLOCK_BODY_Own

} // namespace Tollmark::Varnock::Common
