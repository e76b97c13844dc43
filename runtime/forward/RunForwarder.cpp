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

constexpr std::chrono::milliseconds kLongestRetryDelay{30000};
constexpr std::chrono::milliseconds kForwardInterval{1000};

} // namespace

RunForwarder::RunForwarder(const std::filesystem::path& stationDatabase, std::int64_t runId,
                           const std::string& serverUrl, Warn warn)
    : stationDatabase_(stationDatabase), runId_(runId), url_(serverUrl),
      shownUrl_(MaskedUrl(serverUrl)), warn_(std::move(warn))
{
    thread_ = std::thread([this] { Loop(); });
}

RunForwarder::~RunForwarder()
{
    Finish();
}

void RunForwarder::Committed()
{
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void RunForwarder::Finish()
{
    {
        std::lock_guard lock(mutex_);
        if (finishing_ && !thread_.joinable())
            return;
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

bool RunForwarder::ForwardOnce()
{
    try
    {
        if (!station_)
            station_ = std::make_unique<Database>(stationDatabase_, Database::Mode::ReadWrite);
        if (server_ && server_->Broken())
            server_.reset();
        if (!server_)
        {
            auto server =
                std::make_unique<ServerConnection>(url_, ServerConnection::Access::ReadWrite);
            RequireServerSchema(*server);
            server_ = std::move(server);
        }
        ForwardRun(*station_, *server_, runId_);
        if (inOutage_)
            warn_("results server " + shownUrl_ + ": reachable again; forwarding goes on");
        inOutage_ = false;
        retryDelay_ = std::chrono::milliseconds(500);
        return true;
    }
    catch (const std::exception& e)
    {
        server_.reset();
        if (!inOutage_)
        {
            std::string reason = e.what();
            const std::string prefix = "results server " + shownUrl_ + ": ";
            if (reason.rfind(prefix, 0) == 0)
                reason = reason.substr(prefix.size());
            warn_("results server " + shownUrl_ + ": " + reason +
                  "; the run goes on, and what the server misses stays in the station's "
                  "database for the next try or `varnock-run sync`");
        }
        inOutage_ = true;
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
        if (inOutage_)
            wake_.wait_until(lock, nextTry_, [this] { return finishing_; });
        else
            wake_.wait(lock, [this] { return pending_ || finishing_; });
        const bool last = finishing_;
        if (!pending_ && !last && !inOutage_)
            continue;
        pending_ = false;
        lock.unlock();
        const bool forwarded = ForwardOnce();
        lock.lock();
        if (last)
            break;
        // Batches that come close together go as one: fewer transactions on
        // the server and fewer wake-ups beside the run's steps.
        if (forwarded)
            wake_.wait_for(lock, kForwardInterval, [this] { return finishing_; });
    }
    lock.unlock();
    server_.reset();
    station_.reset();
}

} // namespace Tollmark::Varnock::Runtime
