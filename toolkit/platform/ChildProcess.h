#pragma once

// Child processes for the runtime and the test harnesses: started with pipes
// on their standard streams, read line by line on threads of their own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tollmark::Varnock::Toolkit::Platform
{

// Full path of the running program (to find the programs installed beside it).
std::string CurrentExecutablePath();

class ChildProcess
{
public:
    enum class Stream
    {
        Output,
        Error
    };
    using LineHandler = std::function<void(Stream, const std::string& line)>;

    // Starts argv[0] (a path) with the arguments; `environment` adds or
    // replaces variables. The child gets a process group of its own, so a
    // Ctrl-C at the terminal reaches only the runtime, which decides what the
    // children get, and it is sent SIGTERM when the starting process dies.
    // `onLine` is called on a reader thread for every line the child writes.
    // Throws std::runtime_error when the program cannot be started.
    static std::unique_ptr<ChildProcess>
    Start(const std::vector<std::string>& argv,
          const std::map<std::string, std::string>& environment, LineHandler onLine);

    ~ChildProcess(); // kills a child that still runs, then reaps it

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return pid_; }

    // Writes text and a line feed to the child's standard input; false when
    // the child no longer reads it.
    bool WriteLine(const std::string& line);
    void CloseInput();

    // The exit status (128 + signal number for a child ended by a signal),
    // once the child has ended and both its output streams are drained;
    // nullopt when it is still running after `timeout`.
    // Waits on the process itself (a process descriptor), so an exit is
    // noticed at once.
    std::optional<int> WaitFor(std::chrono::milliseconds timeout);
    int Wait();

    // Calls `onExit` on a thread of its own as soon as the child has ended
    // (it is not reaped by that); once per child. For waits on something the
    // child would have written, which end at once when it dies instead.
    void WatchExit(std::function<void()> onExit);

    void Terminate(); // SIGTERM; on Windows ended at once with status 143
    void Kill();      // SIGKILL; on Windows ended at once with status 137

private:
    ChildProcess() = default;
    std::optional<int> Reap(bool block);
    void JoinReaders();

    int pid_ = -1;
    // A process descriptor (-1 where the kernel has none) or, on Windows,
    // the process handle; the write end of the child's standard input.
    std::intptr_t pidfd_ = -1;
    std::intptr_t input_ = -1;
    std::mutex inputMutex_;
    // Guards status_: every member may be called from any thread (a Ctrl-C
    // handler kills a child that another thread waits for).
    std::mutex statusMutex_;
    std::mutex readersMutex_;
    std::thread outputReader_;
    std::thread errorReader_;
    std::thread exitWatcher_;
    std::optional<int> status_;
};

} // namespace Tollmark::Varnock::Toolkit::Platform
