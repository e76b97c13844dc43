// The thread that forwards a run's batches to the results server as they
// are committed, through outages, and ends within its limit.
#include "runtime/forward/RunForwarder.h"

#include "toolkit/platform/ThreadPriority.h"

#include "runtime/forward/Forward.h"
#include "runtime/forward/ServerSchema.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/results/Database.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// The delay doubles from 500 ms after each failure: 500, 1000, 2000, 4000, 8000, 16000, then 30000
// instead of 32000.
constexpr std::chrono::milliseconds kLongestRetryDelay{30000};
constexpr std::chrono::milliseconds kForwardInterval{1000};

} // namespace

// warn is called on the forwarding thread, so it must be fit to run beside the caller's own work.
RunForwarder::RunForwarder(const std::filesystem::path& stationDatabase, std::int64_t runId,
                           const std::string& serverUrl, Warn warn,
                           std::chrono::milliseconds finalLimit)
    : stationDatabase_(stationDatabase), runId_(runId), url_(serverUrl),
      shownUrl_(MaskedUrl(serverUrl)), warn_(std::move(warn)), finalLimit_(finalLimit)
{
    // Started in the body, when all the members the thread uses are in place. As pending_ begins
    // true, it makes its first forward without waiting for Committed.
    thread_ = std::thread([this] { Loop(); });
}

RunForwarder::~RunForwarder()
{
    // A thread still joinable when its std::thread is destroyed would end the program. After an
    // earlier Finish this returns at once.
    Finish();
}

void RunForwarder::Committed()
{
    {
        // The flag is set under the lock so that the wake can't fall between the thread's check
        // and its wait. Several calls before the thread gets to it leave one flag and lead to one
        // forward.
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void RunForwarder::Finish()
{
    std::unique_lock lock(mutex_);
    if (finishing_ && !thread_.joinable())
        return;
    finishing_ = true;
    wake_.notify_one();
    // A server that answers nothing (not even the cancel of its statement
    // timeout) does not hold up the end of the run: its connection is ended
    // under the forward, which then fails at once.
    lastProgress_ = std::chrono::steady_clock::now();
    while (!ended_)
    {
        // The limit counts from the last batch that went through, not from the call: with 5000 ms
        // and a batch committed after 3000, the wait goes on until 8000.
        const auto since = lastProgress_;
        if (endedWake_.wait_until(lock, since + finalLimit_,
                                  [&] { return ended_ || lastProgress_ != since; }))
            continue;
        // Set before the connection is ended, so that ForwardOnce finds it when the forward fails
        // and gives the right reason. Here connectionMutex_ is taken while mutex_ is held; the
        // thread must never take them the other way round, or the two could block each other.
        abandoned_ = true;
        std::lock_guard connection(connectionMutex_);
        if (server_)
            server_->Abandon();
        break;
    }
    // The thread needs mutex_ to leave its loop, so joining with the lock held would never return.
    lock.unlock();
    if (thread_.joinable())
        thread_.join();
}

// Runs on the forwarding thread without mutex_ held. An exception from either database ends up as
// an outage here and does not leave the thread.
bool RunForwarder::ForwardOnce(bool last)
{
    try
    {
        if (!station_)
            station_ = std::make_unique<Database>(stationDatabase_, Database::Mode::ReadWrite);
        if (server_ && server_->Broken())
        {
            // Only this thread changes server_, so it may read it without the lock; changing it
            // needs the lock because Finish may be using it.
            std::lock_guard connection(connectionMutex_);
            server_.reset();
        }
        if (!server_)
        {
            // The last try gets the final limit rounded up to whole seconds, and at least one:
            // 2500 ms gives 3 s.
            const auto connectTimeout =
                last ? std::max(std::chrono::seconds(1),
                                std::chrono::ceil<std::chrono::seconds>(finalLimit_))
                     : std::chrono::seconds(5);
            // Connected and checked in a local variable, so that connectionMutex_ is not held
            // while the network is slow and Finish is not kept waiting for it.
            auto server = std::make_unique<ServerConnection>(
                url_, ServerConnection::Access::ReadWrite, connectTimeout);
            RequireServerSchema(*server);
            std::lock_guard connection(connectionMutex_);
            server_ = std::move(server);
        }
        if (last)
            server_->LimitStatements(finalLimit_);
        ForwardRun(*station_, *server_, runId_, kStepsPerBatch,
                   [this]
                   {
                       // Each committed batch renews the time that Finish is willing to wait.
                       std::lock_guard lock(mutex_);
                       lastProgress_ = std::chrono::steady_clock::now();
                       endedWake_.notify_all();
                   });
        if (inOutage_)
            warn_("results server " + shownUrl_ + ": reachable again; forwarding goes on");
        inOutage_ = false;
        retryDelay_ = std::chrono::milliseconds(500);
        return true;
    }
    catch (const std::exception& e)
    {
        {
            // The connection is given up after any failure, and the next try begins with a new
            // one.
            std::lock_guard connection(connectionMutex_);
            server_.reset();
        }
        bool abandoned = false;
        {
            std::lock_guard lock(mutex_);
            abandoned = abandoned_;
        }
        // Later failures of the same outage stay silent, unless Finish has given up on the
        // forward.
        if (!inOutage_ || abandoned)
        {
            std::string reason = e.what();
            const std::string prefix = "results server " + shownUrl_ + ": ";
            // An error text may already begin with this prefix, and the line would then name the
            // server twice.
            if (reason.rfind(prefix, 0) == 0)
                reason = reason.substr(prefix.size());
            if (abandoned)
                reason = "no batch went through within " + std::to_string(finalLimit_.count()) +
                         " ms at the end of the run";
            warn_("results server " + shownUrl_ + ": " + reason +
                  (last || abandoned
                       ? "; the run ends without waiting for it, and what the server misses "
                         "stays in the station's database for `varnock-run sync`"
                       : "; the run goes on, and what the server misses stays in the station's "
                         "database for the next try or `varnock-run sync`"));
        }
        inOutage_ = true;
        // Uses the delay before it is doubled, so the first retry comes after 500 ms.
        nextTry_ = std::chrono::steady_clock::now() + retryDelay_;
        retryDelay_ = std::min(retryDelay_ * 2, kLongestRetryDelay);
        return false;
    }
}

void RunForwarder::Loop()
{
    // Behind the run's own threads when the CPU is short: the steps come first.
    Tollmark::Varnock::Toolkit::Platform::LowerCurrentThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;)
    {
        // During an outage new batches do not cut the delay short; only the end of the run does.
        if (inOutage_)
            wake_.wait_until(lock, nextTry_, [this] { return finishing_; });
        else
            wake_.wait(lock, [this] { return pending_ || finishing_; });
        const bool last = finishing_;
        if (!pending_ && !last && !inOutage_)
            continue;
        // Cleared before the forward, so a batch that arrives meanwhile sets it again and gets a
        // pass of its own.
        pending_ = false;
        // Committed needs this lock, and the run's steps must not wait for the server through it.
        lock.unlock();
        const bool forwarded = ForwardOnce(last);
        lock.lock();
        if (last || abandoned_)
            break;
        // Batches that come close together go as one: fewer transactions on
        // the server and fewer wake-ups beside the run's steps.
        if (forwarded)
            wake_.wait_for(lock, kForwardInterval, [this] { return finishing_; });
    }
    // Finish stops counting its limit here; its join then covers the closing of both connections.
    ended_ = true;
    endedWake_.notify_all();
    lock.unlock();
    {
        std::lock_guard connection(connectionMutex_);
        server_.reset();
    }
    station_.reset();
}

} // namespace Tollmark::Varnock::Runtime
