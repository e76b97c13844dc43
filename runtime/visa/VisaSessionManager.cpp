// The runtime's VISA sessions: ids, statuses, the rules every call keeps.
#include "runtime/visa/VisaSessionManager.h"

#include "runtime/visa/InstrumentSession.h"
#include "runtime/visa/OpenTransport.h"
#include "runtime/visa/ResourceString.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime::Visa
{

struct VisaSessionManager::Connection
{
    std::mutex mutex; // one operation at a time
    std::string resource;
    ViStatus status = kSuccess;
    ViStatus openFailure = kSuccess;
    std::unique_ptr<InstrumentSession> session;
    std::string lastError;
    unsigned abortLogged = 0; // the abort whose failures were logged once
};

VisaSessionManager::VisaSessionManager() = default;

VisaSessionManager::~VisaSessionManager()
{
    abort_.Raise();
    std::lock_guard lock(mutex_);
    connections_.clear();
}

std::shared_ptr<VisaSessionManager::Connection> VisaSessionManager::Find(int conn)
{
    std::lock_guard lock(mutex_);
    auto it = connections_.find(conn);
    return it == connections_.end() ? nullptr : it->second;
}

ViStatus VisaSessionManager::VisaOpenConn(std::string_view resource, int timeoutMs, int& connId)
{
    auto connection = std::make_shared<Connection>();
    connection->resource = std::string(resource);
    {
        std::lock_guard lock(mutex_);
        connId = nextId_++;
        connections_[connId] = connection;
    }
    std::uint64_t timeout =
        static_cast<std::uint64_t>(timeoutMs > 0 ? timeoutMs : kDefaultOpenTimeoutMs);
    ParsedResource parsed = ParseResource(resource);
    ViStatus status = parsed.status;
    std::string error = parsed.error;
    const auto started = std::chrono::system_clock::now();
    {
        std::lock_guard hold(connection->mutex);
        if (parsed.Ok())
        {
            connection->session = OpenSession(parsed.address, timeout, abort_, status, error);
        }
        if (status != kSuccess)
        {
            connection->status = status;
            connection->openFailure = status;
            connection->lastError = error;
        }
    }
    reports_.Trace({connId, "VisaOpenConn", connection->resource, {}, {}, status, started, {}});
    if (status != kSuccess)
        reports_.Log(connId, "VisaOpenConn '" + connection->resource + "' (" +
                                 OperationReports::TimeoutText(timeout) +
                                 ") failed: " + StatusText(status) + ": " + error);
    return status;
}

ViStatus VisaSessionManager::VisaCloseConn(int conn)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(conn);
        if (it == connections_.end())
        {
            return kErrorInvalidObject;
        }
        connection = it->second;
        connections_.erase(it);
    }
    // An operation of another thread may still be waiting on the session.
    {
        std::unique_lock lock(connection->mutex, std::try_to_lock);
        if (!lock.owns_lock() && connection->session)
        {
            connection->session->Shutdown();
        }
    }
    const auto started = std::chrono::system_clock::now();
    {
        std::lock_guard hold(connection->mutex);
        connection->session.reset();
    }
    reports_.Trace({conn, "VisaCloseConn", connection->resource, {}, {}, kSuccess, started, {}});
    return kSuccess;
}

ViStatus VisaSessionManager::Run(int conn, const char* operation, const Exchange& exchange,
                                 const std::function<ViStatus(InstrumentSession&)>& body)
{
    std::shared_ptr<Connection> connection = Find(conn);
    if (!connection)
    {
        reports_.Log(conn, std::string(operation) + ": no open VISA connection with id " +
                               std::to_string(conn));
        return kErrorInvalidObject;
    }
    ViStatus status;
    std::string failure;
    const auto started = std::chrono::system_clock::now();
    {
        std::lock_guard hold(connection->mutex);
        std::uint64_t timeoutMs = 0;
        if (connection->session)
            connection->session->GetAttribute(kAttrTimeoutValue, timeoutMs);
        status = connection->session ? body(*connection->session) : connection->openFailure;
        if (status < 0)
        {
            connection->status = status;
            if (connection->session)
            {
                connection->lastError = connection->session->LastError();
            }
            failure = OperationReports::FailureText(operation, exchange.sent, connection->resource,
                                                    exchange.timeoutMs.value_or(timeoutMs), status,
                                                    connection->lastError);
            // After an abort the block goes on with its sequence and every
            // call fails at once: one line says so, not one per call.
            if (abort_.Raised())
            {
                const unsigned abort = abortCount_.load();
                if (connection->abortLogged == abort)
                    failure.clear();
                else
                {
                    connection->abortLogged = abort;
                    failure += " (until the abort is cleared, the connection's further calls "
                               "fail at once, unlogged)";
                }
            }
        }
    }
    // Traced and logged outside the connection's lock, so the callbacks may call back.
    reports_.Trace({conn,
                    operation,
                    connection->resource,
                    exchange.sent,
                    exchange.received ? std::string_view(*exchange.received) : std::string_view(),
                    status,
                    started,
                    {}});
    if (!failure.empty())
    {
        reports_.Log(conn, failure);
    }
    return status;
}

ViStatus VisaSessionManager::VisaQueryConn(int conn, std::string_view command, std::string& reply,
                                           int mode)
{
    reply.clear();
    return Run(conn, "VisaQueryConn", {command, &reply, {}},
               [&](InstrumentSession& s) { return s.Query(command, reply, mode); });
}

ViStatus VisaSessionManager::VisaReadConnBinary(int conn, int maxLength, std::string& data)
{
    data.clear();
    return Run(conn, "VisaReadConnBinary", {{}, &data, {}},
               [&](InstrumentSession& s) { return s.ReadBinary(data, maxLength); });
}

ViStatus VisaSessionManager::VisaReadConn(int conn, std::string& reply, int mode)
{
    reply.clear();
    return Run(conn, "VisaReadConn", {{}, &reply, {}},
               [&](InstrumentSession& s) { return s.Read(reply, mode); });
}

ViStatus VisaSessionManager::VisaWriteConn(int conn, std::string_view data, int length)
{
    const auto sent = length < 0 ? data : data.substr(0, static_cast<std::size_t>(length));
    return Run(conn, "VisaWriteConn", {sent, nullptr, {}},
               [&](InstrumentSession& s)
               {
                   if (length < 0)
                   {
                       return s.Write(data, false);
                   }
                   return s.Write(data.substr(0, static_cast<std::size_t>(length)), true);
               });
}

ViStatus VisaSessionManager::VisaWriteAndWaitTillDone(int conn, std::string_view command,
                                                      int timeoutMs, bool waitForever)
{
    return Run(
        conn, "VisaWriteAndWaitTillDone",
        {command, nullptr,
         waitForever ? kTimeoutInfinite : static_cast<std::uint64_t>(std::max(timeoutMs, 0))},
        [&](InstrumentSession& s)
        { return s.WriteAndWaitTillDone(command, timeoutMs, waitForever); });
}

ViStatus VisaSessionManager::VisaGetStatus(int conn)
{
    std::shared_ptr<Connection> connection = Find(conn);
    if (!connection)
    {
        return kErrorInvalidObject;
    }
    ViStatus status;
    {
        std::lock_guard hold(connection->mutex);
        status = connection->status;
    }
    reports_.TraceAtOnce(conn, "VisaGetStatus", connection->resource, status);
    return status;
}

void VisaSessionManager::VisaResetStatus(int conn)
{
    std::shared_ptr<Connection> connection = Find(conn);
    if (connection)
    {
        {
            std::lock_guard hold(connection->mutex);
            connection->status = kSuccess;
        }
        reports_.TraceAtOnce(conn, "VisaResetStatus", connection->resource, kSuccess);
    }
}

bool VisaSessionManager::VisaCheckOption(int conn, std::string_view option)
{
    bool present = false;
    Run(conn, "VisaCheckOption", {option, nullptr, {}},
        [&](InstrumentSession& s) { return s.CheckOption(option, present); });
    return present;
}

std::string VisaSessionManager::VisaGetSavedErrors(int conn, int mode)
{
    std::string text;
    Run(conn, "VisaGetSavedErrors", {},
        [&](InstrumentSession& s)
        {
            text = s.TakeSavedErrors(mode);
            return kSuccess;
        });
    return text;
}

int VisaSessionManager::VisaSaveErrorQueue(int conn)
{
    int saved = 0;
    ViStatus status = Run(conn, "VisaSaveErrorQueue", {},
                          [&](InstrumentSession& s) { return s.SaveErrorQueue(saved); });
    return status < 0 ? status : saved;
}

std::string VisaSessionManager::VisaGetResource(int conn)
{
    std::shared_ptr<Connection> connection = Find(conn);
    return connection ? connection->resource : std::string();
}

ViStatus VisaSessionManager::VisaConnSetAttr(int conn, unsigned long attribute,
                                             unsigned long long value)
{
    return Run(conn, "VisaConnSetAttr", {},
               [&](InstrumentSession& s)
               { return s.SetAttribute(static_cast<std::uint32_t>(attribute), value); });
}

ViStatus VisaSessionManager::VisaConnGetAttr(int conn, unsigned long attribute,
                                             unsigned long long& value)
{
    value = 0;
    return Run(conn, "VisaConnGetAttr", {},
               [&](InstrumentSession& s)
               {
                   std::uint64_t v = 0;
                   ViStatus status = s.GetAttribute(static_cast<std::uint32_t>(attribute), v);
                   value = v;
                   return status;
               });
}

int VisaSessionManager::VisaGetSession(int conn)
{
    return Find(conn) ? conn : 0;
}

int VisaSessionManager::VisaGetBufferSize(int conn)
{
    std::size_t size = 0;
    ViStatus status = Run(conn, "VisaGetBufferSize", {},
                          [&](InstrumentSession& s) { return s.BufferSize(size); });
    if (status < 0 && size == 0)
    {
        return 0;
    }
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

std::string VisaSessionManager::VisaGetBuffer(int conn, int size)
{
    std::string text;
    Run(conn, "VisaGetBuffer", {},
        [&](InstrumentSession& s)
        {
            text = s.TakeBuffer(size > 0 ? static_cast<std::size_t>(size) : 0);
            return kSuccess;
        });
    return text;
}

ViStatus VisaSessionManager::VisaReadStatusByte(int conn, std::uint8_t& statusByte)
{
    statusByte = 0;
    return Run(conn, "VisaReadStatusByte", {},
               [&](InstrumentSession& s) { return s.ReadStatusByte(statusByte); });
}

std::string VisaSessionManager::LastErrorText(int conn)
{
    std::shared_ptr<Connection> connection = Find(conn);
    if (!connection)
    {
        return "no open VISA connection with id " + std::to_string(conn);
    }
    std::lock_guard hold(connection->mutex);
    return connection->lastError;
}

void VisaSessionManager::Abort()
{
    ++abortCount_;
    abort_.Raise();
}

void VisaSessionManager::ClearAbort()
{
    abort_.Clear();
}

} // namespace Tollmark::Varnock::Runtime::Visa
