// Forwarding one run to the results server on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tollmark::Varnock::Runtime
{

class Database;
class ServerConnection;

// Forwards one run to the results server as its batches reach the
// station's database, on a thread and connections of its own: a step never
// waits for the server. A server that is down, slow or refusing costs the
// run nothing: `warn` gets one line per outage (the server with its
// password masked, and the reason), the watermark in the station's
// database keeps what is missing, and the next batch, the end of the run or
// `varnock-run sync` sends it.
//
// The end of a run waits for the server as long as batches go through, but
// never `finalLimit` for one of them (the server cancels a statement past
// it; one that does not answer at all is left): whatever did not get
// through waits for `varnock-run sync`.
inline constexpr std::chrono::milliseconds kFinalForwardLimit{5000};

class RunForwarder
{
public:
    using Warn = std::function<void(const std::string& line)>;
    RunForwarder(const std::filesystem::path& stationDatabase, std::int64_t runId,
                 const std::string& serverUrl, Warn warn,
                 std::chrono::milliseconds finalLimit = kFinalForwardLimit);
    ~RunForwarder();
    RunForwarder(const RunForwarder&) = delete;
    RunForwarder& operator=(const RunForwarder&) = delete;

    // A batch reached the station's database (cheap: it wakes the thread).
    void Committed();
    // After the run is closed: one last forward (a single try when the
    // server was down) within the final limit, then the thread ends.
    void Finish();

private:
    void Loop();
    // false: the server failed (warned once per outage, and for the last try)
    bool ForwardOnce(bool last);

    std::filesystem::path stationDatabase_;
    std::int64_t runId_;
    std::string url_;
    std::string shownUrl_;
    Warn warn_;
    std::unique_ptr<Database> station_;
    std::chrono::milliseconds finalLimit_;
    std::mutex connectionMutex_; // server_ as Finish sees it to abandon it
    std::unique_ptr<ServerConnection> server_;
    bool inOutage_ = false;
    std::chrono::steady_clock::time_point nextTry_{};
    std::chrono::milliseconds retryDelay_{500};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = true; // the run row goes at once
    bool finishing_ = false;
    bool ended_ = false;                                   // the thread is done
    bool abandoned_ = false;                               // the last forward passed its limit
    std::chrono::steady_clock::time_point lastProgress_{}; // a batch went through
    std::condition_variable endedWake_;
    std::thread thread_;
};

} // namespace Tollmark::Varnock::Runtime
