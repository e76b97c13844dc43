// The VISA session manager's failure texts, log and trace callbacks.
#include "runtime/visa/OperationReports.h"

#include "runtime/visa/ShownText.h"

namespace Tollmark::Varnock::Runtime::Visa
{

void OperationReports::SetLogger(Logger logger)
{
    std::lock_guard lock(mutex_);
    logger_ = std::move(logger);
}

void OperationReports::SetTracer(Tracer tracer)
{
    std::lock_guard lock(mutex_);
    tracer_ = std::move(tracer);
}

void OperationReports::Log(int conn, const std::string& text)
{
    Logger logger;
    {
        std::lock_guard lock(mutex_);
        logger = logger_;
    }
    if (logger)
    {
        logger(conn, text);
    }
}

void OperationReports::Trace(TraceEvent event)
{
    Tracer tracer;
    {
        std::lock_guard lock(mutex_);
        tracer = tracer_;
    }
    if (!tracer)
        return;
    event.duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now() - event.started);
    tracer(event);
}

void OperationReports::TraceAtOnce(int conn, std::string_view operation, std::string_view resource,
                                   ViStatus status)
{
    Trace({conn, operation, resource, {}, {}, status, std::chrono::system_clock::now(), {}});
}

std::string OperationReports::TimeoutText(std::uint64_t timeoutMs)
{
    return timeoutMs >= kTimeoutInfinite ? "no time-out"
                                         : "time-out " + std::to_string(timeoutMs) + " ms";
}

std::string OperationReports::FailureText(std::string_view operation, std::string_view sent,
                                          const std::string& resource, std::uint64_t timeoutMs,
                                          ViStatus status, const std::string& why)
{
    return std::string(operation) +
           (sent.empty() ? "" : " " + ShownText(sent, kShownCommandBytes)) + " on '" + resource +
           "' (" + TimeoutText(timeoutMs) + ") failed: " + StatusText(status) + ": " + why;
}

} // namespace Tollmark::Varnock::Runtime::Visa
