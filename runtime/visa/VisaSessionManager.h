// The runtime's VISA sessions, one method per VISA runtime call.
#pragma once

#include "runtime/visa/AbortSignal.h"
#include "runtime/visa/OperationReports.h"
#include "runtime/visa/VisaStatus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

class InstrumentSession;

// The runtime's VISA sessions, one method per runtime call. Connection ids
// are the manager's (from 1, never reused). Rules every method keeps:
// - a connection's status is the most recent negative status of any
//   operation on it, kept until VisaResetStatus or close;
// - an open that fails still yields a connection id carrying the failure;
//   every I/O operation on it answers that failure again;
// - an id that is not (or no longer) open answers VI_ERROR_INV_OBJECT;
// - answers keep the instrument's line feed.
// Safe for calls from several threads; calls on one connection run one at a
// time. Abort() may come from any thread at any moment.
class VisaSessionManager
{
public:
    using Logger = OperationReports::Logger;
    using TraceEvent = OperationReports::TraceEvent;
    using Tracer = OperationReports::Tracer;
    static constexpr std::size_t kShownCommandBytes = OperationReports::kShownCommandBytes;

    static constexpr int kDefaultOpenTimeoutMs = 2000;

    VisaSessionManager();
    ~VisaSessionManager();
    VisaSessionManager(const VisaSessionManager&) = delete;
    VisaSessionManager& operator=(const VisaSessionManager&) = delete;

    void SetLogger(Logger logger) { reports_.SetLogger(std::move(logger)); }
    // Called after every operation once set (nullptr: none); outside the locks.
    void SetTracer(Tracer tracer) { reports_.SetTracer(std::move(tracer)); }

    // Opens a raw-socket or HiSLIP connection; timeoutMs (≤ 0: 2000) bounds
    // the connect and the opening, and becomes the connection's timeout.
    ViStatus VisaOpenConn(std::string_view resource, int timeoutMs, int& connId);
    ViStatus VisaCloseConn(int conn);
    // mode: the largest number of characters answered (−1: no limit).
    ViStatus VisaQueryConn(int conn, std::string_view command, std::string& reply, int mode);
    // maxLength: the most data bytes kept (≤ 0: no limit); data: the bytes of
    // the binary block, or the whole answer when it is not a block.
    ViStatus VisaReadConnBinary(int conn, int maxLength, std::string& data);
    ViStatus VisaReadConn(int conn, std::string& reply, int mode);
    // length −1: `data` is a text, sent with a line feed added (also after a
    // line feed of its own, which may be block data); otherwise the first
    // `length` bytes are sent as they are.
    ViStatus VisaWriteConn(int conn, std::string_view data, int length);
    // waitForever true: the "*OPC?" answer is awaited without limit.
    ViStatus VisaWriteAndWaitTillDone(int conn, std::string_view command, int timeoutMs,
                                      bool waitForever);
    ViStatus VisaGetStatus(int conn);
    void VisaResetStatus(int conn);
    bool VisaCheckOption(int conn, std::string_view option);
    std::string VisaGetSavedErrors(int conn, int mode);
    // The number of saved entries, or a negative status.
    int VisaSaveErrorQueue(int conn);
    // The resource string as opened (empty for an unknown id).
    std::string VisaGetResource(int conn);
    ViStatus VisaConnSetAttr(int conn, unsigned long attribute, unsigned long long value);
    ViStatus VisaConnGetAttr(int conn, unsigned long attribute, unsigned long long& value);
    // The session number of an open connection (its id), 0 for an unknown id.
    int VisaGetSession(int conn);
    // The buffer read-out: VisaGetBufferSize collects what the instrument has
    // sent and nobody has read, without waiting; VisaGetBuffer hands out up
    // to `size` bytes of it.
    int VisaGetBufferSize(int conn);
    std::string VisaGetBuffer(int conn, int size);
    // The instrument's status byte (HiSLIP only; a raw socket answers
    // VI_ERROR_NSUP_OPER).
    ViStatus VisaReadStatusByte(int conn, std::uint8_t& statusByte);

    // Why the last failed operation on a connection failed.
    std::string LastErrorText(int conn);

    // Fails every wait in progress, and every wait that starts until
    // ClearAbort(), with VI_ERROR_TMO. Of the failures on a connection while
    // the abort stands only the first is logged.
    void Abort();
    void ClearAbort();
    bool Aborted() const { return abort_.Raised(); }

private:
    struct Connection;
    std::shared_ptr<Connection> Find(int conn);
    // What an operation sends and reads, for its failure text and the trace.
    struct Exchange
    {
        std::string_view sent;
        const std::string* received = nullptr;
        std::optional<std::uint64_t> timeoutMs; // when the operation has its own
    };
    // Runs an operation on an open connection and applies the status rules.
    ViStatus Run(int conn, const char* operation, const Exchange& exchange,
                 const std::function<ViStatus(InstrumentSession&)>& body);

    AbortSignal abort_;
    std::atomic<unsigned> abortCount_{0}; // Abort() calls so far
    std::mutex mutex_;
    std::map<int, std::shared_ptr<Connection>> connections_;
    int nextId_ = 1;
    OperationReports reports_;
};

} // namespace Tollmark::Varnock::Runtime::Visa
