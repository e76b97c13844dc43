#pragma once
// A program started for a test (the simulated analyzer, tshark): its standard
// output and error collected line by line as they come, waits on lines with a
// time limit, and an end by signal.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace hislip_test
{

class ChildProcess
{
public:
    enum class Stream
    {
        Output,
        Error,
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess(); // SIGTERM unless it ended, then waits

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line of the stream that satisfies `match`, waiting up to
    // `timeout`; nullopt when the stream ends or the time passes first.
    std::optional<std::string> waitForLine(Stream stream,
                                           const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout);
    // Waits until `done` holds for the lines so far (or the stream ends or the time passes).
    bool waitUntil(Stream stream, const std::function<bool(const std::vector<std::string>&)>& done,
                   std::chrono::milliseconds timeout);
    std::vector<std::string> lines(Stream stream);
    std::string text(Stream stream); // every line, joined

    // Sends the signal and waits; the exit status, or 128 + the signal.
    int stop(int signal);

private:
    struct Pipe
    {
        int fd = -1;
        std::vector<std::string> lines;
        bool ended = false;
        std::thread reader;
    };
    void readAll(Pipe& pipe);
    Pipe& pipe(Stream stream) { return stream == Stream::Output ? out_ : err_; }

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Pipe out_;
    Pipe err_;
};

// Where a program of that name is on PATH; empty when it is not.
std::string findOnPath(const std::string& name);

} // namespace hislip_test
