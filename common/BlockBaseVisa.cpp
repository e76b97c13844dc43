// The explicit-id VISA operations of BlockBase: emulation mode, the timeout
// suffix of resource strings, and copying the runtime's text buffers.

#include "common/BlockBase.h"
#include "common/TextFormat.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace Tollmark::Varnock::Common
{

namespace
{

// The timeout in ms of the suffix after '/' as atoi reads it; 0 when nothing
// is readable, the number is negative or it does not fit an int, so that the
// caller warns and opens with the default rather than hand the runtime a
// negative or wrapped timeout.
int UsableTimeoutMs(const std::string& suffix)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(suffix.c_str(), &end, 10);
    if (end == suffix.c_str() || errno == ERANGE || value < 0 || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

// Takes over a text buffer returned by the runtime.
std::string TakeRuntimeText(char* buffer)
{
    std::unique_ptr<char[]> owned(buffer);
    return owned ? std::string(owned.get()) : std::string();
}

} // namespace

bool BlockBase::ScpiDebugWanted()
{
    return GetGlobalScpiDebugLevel() >= 1;
}

int BlockBase::VisaOpen(std::string resource, int* connId)
{
    std::lock_guard<std::mutex> guard(runtimeLock);
    const auto slash = resource.find('/');
    if (slash == std::string::npos)
        return runtime->VisaOpenConn(resource.c_str(), connId, kDefaultVisaTimeoutMs);

    const std::string resourcePart = resource.substr(0, slash);
    int timeoutMs = UsableTimeoutMs(resource.substr(slash + 1));
    if (timeoutMs == 0)
    {
        LogConsoleLocked(1, FormatBoundedTextF("Visa Timeout value can not be set, default value "
                                               "is used '2000'. Resource String in the wrong "
                                               "format %s.",
                                               resource.c_str()));
        timeoutMs = kDefaultVisaTimeoutMs;
    }
    return runtime->VisaOpenConn(resourcePart.c_str(), connId, timeoutMs);
}

int BlockBase::VisaClose(int conn)
{
    visaStdConnId = 0;
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaCloseConn(conn);
}

int BlockBase::VisaGetStatus(int conn, int emulationValue)
{
    if (emulationMode)
        return emulationValue;
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaGetStatus(conn);
}

void BlockBase::VisaResetStatus(int conn)
{
    std::lock_guard<std::mutex> guard(runtimeLock);
    runtime->VisaResetStatus(conn);
}

int BlockBase::VisaWrite(int conn, const std::string& command)
{
    if (emulationMode)
    {
        if (ScpiDebugWanted())
            SendLogExecution("Emulation mode write: %s", command.c_str());
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaWriteConn(conn, command.c_str(), -1);
}

int BlockBase::VisaWriteBinary(int conn, const char* data, int length)
{
    if (emulationMode)
    {
        if (ScpiDebugWanted())
            SendLogExecution("Emulation mode write: %.*s", data != nullptr ? length : 0,
                             data != nullptr ? data : "");
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaWriteConn(conn, data, length);
}

int BlockBase::VisaRead(int conn, std::string& reply, int mode, const std::string& emulationReply)
{
    if (emulationMode)
    {
        reply = emulationReply;
        if (ScpiDebugWanted())
            SendLogExecution("Emulation mode read: %s", emulationReply.c_str());
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    char* buffer = nullptr;
    const int status = runtime->VisaReadConn(conn, &buffer, mode);
    reply = TakeRuntimeText(buffer);
    return status;
}

int BlockBase::VisaReadBinary(int conn, int* length, char*& data, char* emulationData,
                              int emulationLength)
{
    if (emulationMode)
    {
        data = emulationData;
        if (length != nullptr)
            *length = emulationLength;
        if (ScpiDebugWanted())
            SendLogExecution("Emulation mode read binary");
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    int status = 0;
    data = runtime->VisaReadConnBinary(conn, length, &status);
    return status;
}

int BlockBase::VisaQuery(int conn, const std::string& command, std::string& reply, int mode,
                         const std::string& emulationReply)
{
    if (emulationMode)
    {
        reply = emulationReply;
        if (ScpiDebugWanted())
        {
            SendLogExecution("Emulation mode write: %s", command.c_str());
            SendLogExecution("Emulation mode read: %s", emulationReply.c_str());
        }
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    char* buffer = nullptr;
    const int status = runtime->VisaQueryConn(conn, command.c_str(), &buffer, mode);
    reply = TakeRuntimeText(buffer);
    return status;
}

int BlockBase::VisaWriteAndWaitTillDone(int conn, const std::string& command, int timeoutMs,
                                        bool flag)
{
    if (emulationMode)
    {
        if (ScpiDebugWanted())
            SendLogExecution("Emulation mode write: %s", command.c_str());
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaWriteAndWaitTillDone(conn, command.c_str(), timeoutMs, flag);
}

bool BlockBase::VisaCheckOption(int conn, const std::string& option, bool emulationValue)
{
    if (emulationMode)
        return emulationValue;
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaCheckOption(conn, option.c_str());
}

void BlockBase::VisaGetSavedErrors(int conn, std::string& errors, int mode,
                                   const std::string& emulationErrors)
{
    if (emulationMode)
    {
        errors = emulationErrors;
        if (ScpiDebugWanted())
            SendLogExecution("Emulation mode read: %s", emulationErrors.c_str());
        return;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    char* buffer = nullptr;
    runtime->VisaGetSavedErrors(conn, &buffer, mode);
    errors = TakeRuntimeText(buffer);
}

int BlockBase::VisaSaveErrorQueue(int conn)
{
    if (emulationMode)
        return 0;
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaSaveErrorQueue(conn);
}

void BlockBase::VisaGetResource(int conn, std::string& resource,
                                const std::string& emulationResource)
{
    if (emulationMode)
    {
        resource = emulationResource;
        return;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    char* buffer = nullptr;
    runtime->VisaGetResource(conn, &buffer);
    resource = TakeRuntimeText(buffer);
}

int BlockBase::VisaSetAttr(int conn, unsigned long attribute, unsigned long long value)
{
    if (emulationMode)
        return 0;
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaConnSetAttr(conn, attribute, value);
}

int BlockBase::VisaGetAttr(int conn, unsigned long attribute, unsigned long long* value,
                           unsigned long long emulationValue)
{
    if (emulationMode)
    {
        if (value != nullptr)
            *value = emulationValue;
        return 0;
    }
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaConnGetAttr(conn, attribute, value);
}

int BlockBase::VisaGetSession(int conn)
{
    std::lock_guard<std::mutex> guard(runtimeLock);
    return runtime->VisaGetSession(conn);
}

} // namespace Tollmark::Varnock::Common
