// What the VISA session manager tells about its operations: the failure
// texts for the runtime's log and every operation for an I/O trace.
#pragma once

#include "runtime/visa/VisaStatus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

class OperationReports
{
public:
    // Receives a text for every failed operation (for the runtime's log):
    // the operation, the command (cut to a readable length), the resource,
    // the time-out in force, the status name and why.
    using Logger = std::function<void(int conn, const std::string& text)>;

    // One operation as it went, for an I/O trace.
    struct TraceEvent
    {
        int conn = 0;
        std::string_view operation;
        std::string_view resource;
        std::string_view sent;     // what was written (a command, data)
        std::string_view received; // what was read
        ViStatus status = kSuccess;
        std::chrono::system_clock::time_point started;
        std::chrono::microseconds duration{0};
    };
    using Tracer = std::function<void(const TraceEvent&)>;

    // Longest part of a command a failure text shows.
    static constexpr std::size_t kShownCommandBytes = 80;

    void SetLogger(Logger logger);
    void SetTracer(Tracer tracer);

    // Both called outside the caller's locks, so the callbacks may call back.
    void Log(int conn, const std::string& text);
    // The duration is from `event.started` until now.
    void Trace(TraceEvent event);
    // An operation that sends and reads nothing, ended as it started.
    void TraceAtOnce(int conn, std::string_view operation, std::string_view resource,
                     ViStatus status);

    // "no time-out" or "time-out N ms".
    static std::string TimeoutText(std::uint64_t timeoutMs);
    // "OPERATION [COMMAND] on 'RESOURCE' (TIME-OUT) failed: STATUS: WHY".
    static std::string FailureText(std::string_view operation, std::string_view sent,
                                   const std::string& resource, std::uint64_t timeoutMs,
                                   ViStatus status, const std::string& why);

private:
    std::mutex mutex_;
    Logger logger_;
    Tracer tracer_;
};

} // namespace Tollmark::Varnock::Runtime::Visa
