// One InitQ27 with every option (LTE, EVDO, WCDMA, amplifier; a probe
// attached) through varnock-run, the host and the block against analyzer-sim,
// against the sum of the protocol round trips that InitQ27 needs, replayed
// bare over one loopback TCP connection to an analyzer-sim of its own, both
// measured in this run.
//
// The round trips are counted, not assumed: the block runs InitQ27 once in
// this process behind the recording fake runtime, and its VISA calls become
// the instrument messages the runtime's VISA layer sends for them (a query:
// the command and its answer; a write: the command alone; a write-and-wait:
// "command;*OPC?" and its answer; the option checks: one "*OPT?").

#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "common/platform/ChildProcess.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include "bench/support/StepSpan.h"
#include "bench/support/Summary.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace Platform = Tollmark::Varnock::Common::Platform;
using Tollmark::Varnock::Testing::FakeRuntimeWrapper;

constexpr int kSteps = 20; // InitQ27 steps per varnock-run
const fs::path kBin = VARNOCK_BIN_DIR;

struct Message
{
    std::string text;
    bool answered;
};

// The instrument messages of one InitQ27 with every option and a probe.
std::vector<Message> InitQ27Messages()
{
    auto fake = std::make_unique<FakeRuntimeWrapper>();
    FakeRuntimeWrapper& runtime = *fake;
    Tollmark::Varnock::Testing::InstanceSettings settings;
    settings.name = "Analyzer";
    settings.typeName = "B_DeviceTMAnalyzer";
    settings.wrapper = fake.release();
    TM_B_DeviceTMAnalyzer::B_DeviceTMAnalyzer block(
        Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
    runtime.SetDefaultAnswer("1\n");
    runtime.SetAnswer("*IDN?", "Tollmark,ZR9-26,100005,2.30.03\n");
    runtime.SetAnswer("PROB:SET:STAT?; *OPC?", "DET\n");
    for (const char* option : {"Q63", "Q59", "Q58", "Q27"})
        runtime.AddOption(option);
    block.Init(true, "TCPIP::127.0.0.1::hislip0", false, false, true, "127.0.0.1", 10, 10.0, 0.0,
               "E10");
    runtime.ClearCalls();
    block.InitQ27(true, "AUTO", 0.0, -0.0226, -0.02, true, 0.05);

    std::vector<Message> messages;
    bool optionsAsked = false;
    for (const auto& call : runtime.Calls())
    {
        const auto& a = call.args;
        if (call.name == "VisaWriteConn")
            messages.push_back({a[1], false});
        else if (call.name == "VisaQueryConn")
            messages.push_back({a[1], true});
        else if (call.name == "VisaReadConn")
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

std::vector<Message> messages;
fs::path workFolder;

// analyzer-sim as a child, with its raw port once it listens.
class Simulator
{
public:
    Simulator()
    {
        child = Platform::ChildProcess::Start(
            {(kBin / "analyzer-sim").string(), "--port", "0", "--storage",
             (workFolder / "storage").string()},
            {},
            [this](Platform::ChildProcess::Stream, const std::string& line)
            {
                const auto at = line.find("listening raw=");
                if (at == std::string::npos)
                    return;
                std::lock_guard<std::mutex> guard(lock);
                port = std::atoi(line.c_str() + at + 14);
                changed.notify_all();
            });
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(10), [this] { return port > 0; }))
            throw std::runtime_error("analyzer-sim did not start listening");
    }
    ~Simulator() { child->Terminate(); }
    int Port() const { return port; }

private:
    std::mutex lock;
    std::condition_variable changed;
    int port = 0;
    std::unique_ptr<Platform::ChildProcess> child;
};

int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot connect to analyzer-sim");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool ReadLine(int fd, std::string& pending)
{
    char buffer[4096];
    for (;;)
    {
        const auto lf = pending.find('\n');
        if (lf != std::string::npos)
        {
            pending.erase(0, lf + 1);
            return true;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// ---- the bare round trips ----------------------------------------------------

void BareRoundTrips(benchmark::State& state)
{
    Simulator simulator;
    const int fd = Connect(simulator.Port());
    std::string pending;
    for (auto _ : state)
        for (const Message& message : messages)
        {
            const std::string line = message.text + "\n";
            if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) <= 0 ||
                (message.answered && !ReadLine(fd, pending)))
            {
                state.SkipWithError("analyzer-sim closed the connection");
                break;
            }
        }
    ::close(fd);
    state.counters["messages"] = static_cast<double>(messages.size());
}

// ---- varnock-run -------------------------------------------------------------

void VarnockRunInitQ27(benchmark::State& state)
{
    const auto procedure = workFolder / "initq27.yaml";
    std::ofstream(procedure) << "blocks:\n  - name: Analyzer\n"
                                "simulator:\n  family: ZR9\n"
                                "  options: [Q27, Q63, Q59, Q58, H32, H31]\n"
                                "steps:\n"
                                "  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, "
                                "RefLevelOffset: 0 }\n"
                                "  - repeat: "
                             << kSteps << "\n    steps:\n      - Analyzer.InitQ27\n";
    static int run = 0; // one results folder per run, over every round
    for (auto _ : state)
    {
        const auto results = workFolder / ("results-" + std::to_string(++run));
        std::string failure;
        auto child = Platform::ChildProcess::Start(
            {(kBin / "varnock-run").string(), procedure.string(), "--results", results.string()},
            {},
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
        state.SetIterationTime(Varnock::Bench::StepSpanSeconds(results / "varnock.sqlite",
                                                               "Analyzer.InitQ27", kSteps) /
                               kSteps);
    }
}

void MakeWorkFolder()
{
    auto pattern = (fs::temp_directory_path() / "initq27-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    workFolder = pattern;
    fs::create_directory(workFolder / "channels");
    fs::create_directory(workFolder / "storage");
    ::chmod((workFolder / "channels").c_str(), 0700);
    ::setenv("VARNOCK_CHANNEL_DIR", (workFolder / "channels").c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    try
    {
        MakeWorkFolder();
        messages = InitQ27Messages();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "initq27_bench: %s\n", e.what());
        return 1;
    }
    std::size_t answered = 0;
    for (const Message& message : messages)
        answered += message.answered ? 1 : 0;

    // Three rounds, taking turns; the ratio uses the medians.
    for (int round = 0; round < 3; ++round)
    {
        benchmark::RegisterBenchmark("BareRoundTrips", BareRoundTrips)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("VarnockRunInitQ27", VarnockRunInitQ27)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
    Varnock::Bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bare = reporter.MedianTime("BareRoundTrips");
    const double full = reporter.MedianTime("VarnockRunInitQ27");
    std::printf("\nOne InitQ27 with every option: %zu instrument messages, %zu answered\n",
                messages.size(), answered);
    if (bare > 0 && full > 0)
    {
        std::printf("varnock-run InitQ27: %.3f ms   bare round trips: %.3f ms\n", full, bare);
        Varnock::Bench::PrintRatio("InitQ27 through varnock-run vs its bare round trips",
                                   full / bare, "report");
    }
    std::error_code ignored;
    fs::remove_all(workFolder, ignored);
    return 0;
}
