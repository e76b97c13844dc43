#pragma once
// The host process VarnockBlockSurrogate, started and watched by the
// runtime: its standard output and error are read line by line for its whole
// life, "ready" tells that every instance exists, "stop" on its standard
// input destroys them, and end of input tells it that the runtime is gone.

#include "toolkit/platform/ChildProcess.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime::Link
{

struct HostInstance
{
    std::string name;
    std::string label; // empty: the name
    std::string blockChannel;
    std::string runtimeChannel;
    unsigned int logLevel = 3;
    unsigned int runtimeMode = 1;
    bool emulation = false;
};

enum class HostStream
{
    Output,
    Error,
};

struct HostOptions
{
    std::string hostPath;    // the VarnockBlockSurrogate program
    std::string libraryPath; // the block library it loads
    std::vector<HostInstance> instances;
    // Called on a reading thread for every line the host prints (without its line end).
    std::function<void(HostStream, const std::string&)> onLine;
};

// The host's exit codes.
inline constexpr int kHostStopped = 0;
inline constexpr int kHostInstantiateFailed = 2;
inline constexpr int kHostRuntimeGone = 3;
inline constexpr int kHostStopTimedOut = 4;

class SurrogateHost
{
public:
    // Starts the host; throws std::runtime_error when it cannot be started.
    explicit SurrogateHost(HostOptions options);
    // Ends the host if it still runs (end of input, then SIGKILL after a grace
    // period) and joins the reading threads. Never throws.
    ~SurrogateHost();
    SurrogateHost(const SurrogateHost&) = delete;
    SurrogateHost& operator=(const SurrogateHost&) = delete;

    // The command line the host is started with (program first).
    static std::vector<std::string> CommandLine(const HostOptions& options);

    // True once the host has printed "ready"; false when it exited or the time ran out first.
    bool WaitReady(std::chrono::milliseconds timeout);
    // Sends "stop" and waits for the host to exit; kills it when the time runs
    // out. Returns the exit status (128 + signal for a host ended by a signal).
    int Stop(std::chrono::milliseconds timeout);
    // Closes the host's standard input: the host takes the runtime for gone.
    void CloseInput();
    void Kill();
    // The exit status once the host has exited and everything it printed has
    // been handed to onLine, waiting at most timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);

    int Pid() const;

private:
    void OnLine(Tollmark::Varnock::Toolkit::Platform::ChildProcess::Stream stream,
                const std::string& line);

    HostOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool exited_ = false;
    // Last: its reading threads call OnLine, which uses the members above.
    std::unique_ptr<Tollmark::Varnock::Toolkit::Platform::ChildProcess> child_;
};

} // namespace Tollmark::Varnock::Runtime::Link
