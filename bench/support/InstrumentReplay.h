#pragma once

// Block functions through varnock-run against analyzer-sim, and the same
// instrument dialogue replayed bare: the messages a block function's VISA
// calls become (taken from a run behind the recording fake runtime), sent
// over one loopback TCP connection to an analyzer-sim of its own.

#include "bench/support/StepSpan.h"
#include "bench/support/Summary.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "toolkit/platform/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Bench
{

// One instrument message; answered ones are followed by one answer line.
struct Message
{
    std::string text;
    bool answered;
};

// The instrument messages the runtime's VISA layer sends for recorded VISA
// calls: a query is the command and its answer; a write the command alone;
// a write-and-wait "command;*OPC?" and its answer; the option checks one
// "*OPT?".
inline std::vector<Message>
MessagesOf(const std::vector<Tollmark::Varnock::Testing::RecordedCall>& calls)
{
    std::vector<Message> messages;
    bool optionsAsked = false;
    for (const auto& call : calls)
    {
        const auto& a = call.args;
        if (call.name == "VisaWriteConn")
            messages.push_back({a[1], false});
        else if (call.name == "VisaQueryConn")
            messages.push_back({a[1], true});
        else if (call.name == "VisaReadConn" && !messages.empty())
            messages.back().answered = true;
        else if (call.name == "VisaWriteAndWaitTillDone")
            messages.push_back(
                {a[1].empty() ? "*OPC?" : a[1] + (a[1].back() == ';' ? "" : ";") + "*OPC?", true});
        else if (call.name == "VisaCheckOption" && !optionsAsked)
        {
            messages.push_back({"*OPT?", true});
            optionsAsked = true;
        }
    }
    return messages;
}

inline std::size_t AnsweredCount(const std::vector<Message>& messages)
{
    std::size_t answered = 0;
    for (const Message& message : messages)
        answered += message.answered ? 1 : 0;
    return answered;
}

// analyzer-sim as a child, with its raw port once it listens.
class Simulator
{
public:
    Simulator(const std::filesystem::path& bin, const std::filesystem::path& storage)
    {
        namespace Platform = Tollmark::Varnock::Toolkit::Platform;
        child_ = Platform::ChildProcess::Start(
            {(bin / "analyzer-sim").string(), "--port", "0", "--storage", storage.string()}, {},
            [this](Platform::ChildProcess::Stream, const std::string& line)
            {
                const auto at = line.find("listening raw=");
                if (at == std::string::npos)
                    return;
                std::lock_guard<std::mutex> guard(lock_);
                port_ = std::atoi(line.c_str() + at + 14);
                changed_.notify_all();
            });
        std::unique_lock<std::mutex> guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::seconds(10), [this] { return port_ > 0; }))
            throw std::runtime_error("analyzer-sim did not start listening");
    }
    ~Simulator() { child_->Terminate(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    int Port() const { return port_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int port_ = 0;
    std::unique_ptr<Tollmark::Varnock::Toolkit::Platform::ChildProcess> child_;
};

// One raw-socket connection to a simulator that sends messages and reads
// their answers, nothing else.
class BareConnection
{
public:
    explicit BareConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        {
            ::close(fd_);
            throw std::runtime_error("cannot connect to analyzer-sim");
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~BareConnection() { ::close(fd_); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    // False when the simulator closed the connection.
    bool Send(const std::vector<Message>& messages)
    {
        for (const Message& message : messages)
        {
            const std::string line = message.text + "\n";
            if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) <= 0 ||
                (message.answered && !ReadLine()))
                return false;
        }
        return true;
    }

private:
    bool ReadLine()
    {
        char buffer[4096];
        for (;;)
        {
            const auto lf = pending_.find('\n');
            if (lf != std::string::npos)
            {
                pending_.erase(0, lf + 1);
                return true;
            }
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int fd_;
    std::string pending_;
};

// Per benchmark iteration, `timed` replayed bare to an analyzer-sim of its
// own, after `setUp` and one `timed` (both untimed). The first acquisition
// of a signal in a simulator process synthesises that signal and plans its
// transforms (some 250 ms, against 15 ms for each acquisition after it);
// varnock-run's figure leaves its first step out for the same reason, so
// that both sides time the same simulator work.
inline void ReplayBare(benchmark::State& state, const std::filesystem::path& bin,
                       const std::filesystem::path& storage, const std::vector<Message>& setUp,
                       const std::vector<Message>& timed)
{
    Simulator simulator(bin, storage);
    BareConnection connection(simulator.Port());
    if (!connection.Send(setUp) || !connection.Send(timed))
    {
        state.SkipWithError("analyzer-sim closed the connection during the set-up");
        return;
    }
    for (auto _ : state)
        if (!connection.Send(timed))
        {
            state.SkipWithError("analyzer-sim closed the connection");
            break;
        }
    state.counters["messages"] = static_cast<double>(timed.size());
}

// A fresh temporary folder with a private channel folder (VARNOCK_CHANNEL_DIR)
// and a simulator storage folder.
inline std::filesystem::path MakeWorkFolder(const std::string& prefix)
{
    auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directory(folder / "channels");
    std::filesystem::create_directory(folder / "storage");
    ::chmod((folder / "channels").c_str(), 0700);
    ::setenv("VARNOCK_CHANNEL_DIR", (folder / "channels").c_str(), 1);
    return folder;
}

// How many steps of the function a procedure runs before its timed ones:
// the first pays for the simulator's first acquisition of a signal.
constexpr int kUntimedSteps = 1;

// Runs varnock-run on a procedure once per benchmark iteration (each run
// with a results folder of its own below workFolder) and takes as the
// iteration's time the span of the `steps` passed steps of `description`
// that come after its kUntimedSteps first ones, divided by `steps`.
inline void TimeVarnockRunSteps(benchmark::State& state, const std::filesystem::path& bin,
                                const std::filesystem::path& workFolder,
                                const std::filesystem::path& procedure,
                                const std::string& description, int steps)
{
    namespace Platform = Tollmark::Varnock::Toolkit::Platform;
    static int run = 0; // one results folder per run, over every benchmark and round
    for (auto _ : state)
    {
        const auto results = workFolder / ("results-" + std::to_string(++run));
        std::string failure;
        auto child = Platform::ChildProcess::Start(
            {(bin / "varnock-run").string(), procedure.string(), "--results", results.string()}, {},
            [&failure](Platform::ChildProcess::Stream, const std::string& line)
            {
                if (line.find("ERROR") != std::string::npos)
                    failure += line + "\n";
            });
        const int status = child->Wait();
        if (status != 0)
        {
            state.SkipWithError(
                ("varnock-run ended with " + std::to_string(status) + ": " + failure).c_str());
            return;
        }
        state.SetIterationTime(StepSpanSeconds(results / "varnock.sqlite", description,
                                               steps + kUntimedSteps, kUntimedSteps) /
                               steps);
    }
}

// Three rounds taking turns of the bare replay ("BareRoundTrips", real time
// over at least 0.3 s) and the varnock-run contender (one run per round,
// manual time); prints both medians, their ratio as the figure
// "<function> through varnock-run vs its bare round trips" and the time
// varnock-run adds (both sides wait alike for the simulator's acquisitions,
// which can outweigh all the rest) as "<function> through varnock-run over
// its bare round trips", each the median of the rounds' own.
inline void CompareWithBareReplay(const std::string& function, void (*bare)(benchmark::State&),
                                  void (*throughRuntime)(benchmark::State&))
{
    const std::string fullName = "VarnockRun" + function;
    for (int round = 0; round < 3; ++round)
    {
        benchmark::RegisterBenchmark("BareRoundTrips", bare)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(fullName.c_str(), throughRuntime)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
    RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bareTime = reporter.MedianTime("BareRoundTrips");
    const double fullTime = reporter.MedianTime(fullName);
    if (bareTime > 0 && fullTime > 0)
    {
        std::printf("varnock-run %s: %.3f ms   bare round trips: %.3f ms\n", function.c_str(),
                    fullTime, bareTime);
        PrintRatio(function + " through varnock-run vs its bare round trips",
                   reporter.TimeRatios(fullName, "BareRoundTrips"), "report");
        const auto full = reporter.Times(fullName);
        const auto bareRounds = reporter.Times("BareRoundTrips");
        std::vector<double> added;
        for (std::size_t i = 0; i < full.size() && i < bareRounds.size(); ++i)
            if (full[i] > 0 && bareRounds[i] > 0)
                added.push_back(full[i] - bareRounds[i]);
        PrintFigure(function + " through varnock-run over its bare round trips", Median(added),
                    "ms", "report");
    }
}

} // namespace Tollmark::Varnock::Bench
