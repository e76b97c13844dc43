// Steps per second of varnock-run on a procedure of 10000 light steps
// (CheckOption) against the simulated analyzer, against the round trips that
// the protocol needs for such a step, measured bare in the same run.
//
// What one step needs is counted, not assumed: a probe drives the same chain
// (host, block, analyzer-sim) through the runtime's own link and services in
// this process, and counts the runtime calls the block makes per step (each
// one request/answer on the runtime-call channel), their sizes, and the
// instrument messages the simulator logs per step. The baseline is then one
// execute request/answer plus that many exchanges over a bare Unix socket,
// plus that many over loopback TCP, between this process and a forked echo.
//
// The summary prints: steps/s of varnock-run (steps only, start-up left out,
// from the step times in its database), steps/s of the bare link (the probe,
// without results or console), the bare round-trip sum per step, and the
// ratios.

#include "common/link/BlockFunctionCodec.h"
#include "common/platform/Platform.h"
#include "runtime/BlockLibraries.h"
#include "runtime/Console.h"
#include "runtime/RunServices.h"
#include "runtime/SimulatorProcess.h"
#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "runtime/procedure/RecordBuilder.h"
#include "runtime/results/ResultsStore.h"
#include "toolkit/platform/ChildProcess.h"

#include "bench/support/BareExchange.h"
#include "bench/support/StepSpan.h"
#include "bench/support/Summary.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Tollmark::Varnock::Bench::ReadExactly;
using Tollmark::Varnock::Bench::WriteExactly;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace Platform = Tollmark::Varnock::Toolkit::Platform;
namespace BlockPlatform = Tollmark::Varnock::Common::Platform;
namespace W = Tollmark::Varnock::Common::Link;
using namespace Tollmark::Varnock::Runtime;

constexpr int kSteps = 10000;
constexpr int kProbeSteps = 5000;
constexpr std::size_t kAnswerBytes = 16; // a status and a small value

const fs::path kBin = VARNOCK_BIN_DIR;

// What one CheckOption step needs, as the probe counted it.
struct StepShape
{
    std::size_t executeBytes = 0;
    double runtimeCalls = 0;      // per step
    std::size_t callBytes = 0;    // mean request size
    double instrumentQueries = 0; // per step
    long initQueries = 0;         // during Init: shows that the count works
};

StepShape shape;
// Seconds per step of every measured run; the summary takes the medians.
std::vector<double> runnerSecondsPerStep;
std::vector<double> probeSecondsPerStep;
std::vector<double> bareSecondsPerStep;
std::vector<double> bareWithQuerySecondsPerStep;
int runnerRuns = 0; // names each run's results folder

fs::path workFolder;

// Removes the temporary folder on every way out of the program.
struct WorkFolderCleanup
{
    ~WorkFolderCleanup()
    {
        std::error_code ignored;
        if (!workFolder.empty())
            fs::remove_all(workFolder, ignored);
    }
};

void MakeWorkFolder()
{
    auto pattern = (fs::temp_directory_path() / "varnock-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    workFolder = pattern;
    fs::create_directory(workFolder / "channels");
    ::chmod((workFolder / "channels").c_str(), 0700);
    ::setenv("VARNOCK_CHANNEL_DIR", (workFolder / "channels").c_str(), 1);
}

fs::path WriteProcedure(const std::string& name, int steps, bool verboseSimulator)
{
    const auto file = workFolder / (name + ".yaml");
    std::ofstream(file) << "blocks:\n  - name: Analyzer\n"
                        << (verboseSimulator ? "simulator:\n  args: [--verbose]\n" : "")
                        << "steps:\n"
                           "  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, "
                           "RefLevelOffset: 0 }\n"
                           "  - repeat: "
                        << steps
                        << "\n    steps:\n      - Analyzer.CheckOption: { OptionName: Q27 }\n";
    return file;
}

// ---- varnock-run on 10000 steps --------------------------------------------

void VarnockRun(benchmark::State& state)
{
    const auto procedure = WriteProcedure("steps", kSteps, false);
    for (auto _ : state)
    {
        // A folder per run: repetitions and interleaved rounds never share one.
        const auto results = workFolder / ("results-" + std::to_string(++runnerRuns));
        std::string lastLines;
        auto child = Platform::ChildProcess::Start(
            {(kBin / "varnock-run").string(), procedure.string(), "--results", results.string()},
            {},
            [&lastLines](Platform::ChildProcess::Stream, const std::string& line)
            {
                if (line.find("step(s) passed") != std::string::npos ||
                    line.find("ERROR") != std::string::npos)
                    lastLines += line + "\n";
            });
        const int status = child->Wait();
        if (status != 0)
        {
            state.SkipWithError(
                ("varnock-run ended with " + std::to_string(status) + ": " + lastLines).c_str());
            return;
        }
        const double span = Tollmark::Varnock::Bench::StepSpanSeconds(
            results / "varnock.sqlite", "Analyzer.CheckOption", kSteps);
        state.SetIterationTime(span);
        runnerSecondsPerStep.push_back(span / kSteps);
        state.counters["steps_per_s"] = kSteps / span;
        state.counters["us_per_step"] = span / kSteps * 1e6;
        std::error_code ignored;
        fs::remove_all(results, ignored);
    }
}

// ---- the probe: the same chain in this process, counted ---------------------

const BlockCatalogue& AnalyzerCatalogue()
{
    static const BlockCatalogue kCatalogue = BlockLibraries::ReadLibrary(
        kBin / ("B_DeviceTMAnalyzer" + std::string(BlockPlatform::SharedLibrarySuffix())));
    return kCatalogue;
}

Link::ExecuteCall RequestOf(const PlannedCall& call)
{
    const auto& rule = *AnalyzerCatalogue().Function(call.function);
    Link::ExecuteCall request;
    request.functionId = call.function;
    request.record = BuildRecord(rule.parameters, call.parameters, call.context);
    request.resultTag = call.function + "#" + std::to_string(call.context.testStepId);
    request.replyRoute = "TMAnalyzerControl";
    return request;
}

void Probe()
{
    const auto file = WriteProcedure("probe", kProbeSteps, true);
    const auto procedure = LoadProcedure(
        file, [](const std::string&) -> const BlockCatalogue& { return AnalyzerCatalogue(); });
    std::FILE* quiet = std::fopen("/dev/null", "w");
    Console console(quiet, false);
    std::atomic<long> instrumentQueries{0};
    console.SetLogSink(
        [&instrumentQueries](const std::string& line)
        {
            // analyzer-sim --verbose logs every message it receives as "client N < ..."
            // (raw socket) or "hislip session N < ..." (HiSLIP).
            if (line.find("[analyzer-sim] ") != std::string::npos &&
                line.find(" < ") != std::string::npos)
                ++instrumentQueries;
        });
    {
        static int probes = 0;
        const std::string name = "probe" + std::to_string(++probes);
        ResultsStore results(workFolder / (name + "-results"), "probe", file);
        RunServices services(console, results, procedure, AnalyzerCatalogue(), PathLossTable{});
        const auto simulator = SimulatorProcess::Start(kBin / "analyzer-sim", *procedure.simulator,
                                                       results.RunFolder() / "storage", console);
        services.SetSimulator(simulator.get());

        std::atomic<long> calls{0};
        std::atomic<long> callBytes{0};
        Link::BlockLinkOptions options;
        options.instance = "Analyzer";
        options.blockChannel = name + "-block";
        options.runtimeChannel = name + "-runtime";
        options.observeRequest = [&](std::span<const std::uint8_t> request)
        {
            ++calls;
            callBytes += static_cast<long>(request.size());
        };
        Link::BlockLink link(options, services);
        Link::HostOptions hostOptions;
        hostOptions.hostPath = (kBin / "VarnockBlockSurrogate").string();
        hostOptions.libraryPath =
            (kBin / ("B_DeviceTMAnalyzer" + std::string(BlockPlatform::SharedLibrarySuffix())))
                .string();
        hostOptions.instances = {
            {"Analyzer", "Analyzer", options.blockChannel, options.runtimeChannel, 3, 1, false}};
        hostOptions.onLine = [](Link::HostStream, const std::string&) {};
        Link::SurrogateHost host(hostOptions);
        if (!host.WaitReady(30s))
            throw std::runtime_error("the host did not get ready");

        const auto planned = procedure.plan.Unroll();
        const auto& init = std::get<PlannedCall>(planned.front());
        if (!link.Execute(RequestOf(init)).ok)
            throw std::runtime_error("Init failed against the simulated analyzer");
        shape.initQueries = instrumentQueries;
        std::vector<Link::ExecuteCall> requests;
        for (std::size_t i = 1; i < planned.size(); ++i)
            requests.push_back(RequestOf(std::get<PlannedCall>(planned[i])));

        const long callsBefore = calls;
        const long bytesBefore = callBytes;
        const long queriesBefore = instrumentQueries;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& request : requests)
            if (!link.Execute(request).ok)
                throw std::runtime_error("CheckOption failed in the probe");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto steps = static_cast<double>(requests.size());
        const long stepCalls = calls - callsBefore;
        probeSecondsPerStep.push_back(seconds / steps);
        shape.runtimeCalls = static_cast<double>(stepCalls) / steps;
        shape.callBytes =
            stepCalls ? static_cast<std::size_t>((callBytes - bytesBefore) / stepCalls) : 0;
        shape.instrumentQueries = static_cast<double>(instrumentQueries - queriesBefore) / steps;

        const std::uint8_t token[W::kTokenSize] = {1};
        const auto& sample = requests.front();
        shape.executeBytes =
            W::EncodeExecuteRequest({"Analyzer", sample.spareText, sample.functionId,
                                     sample.resultTag, sample.record, token, sample.replyRoute})
                .size();
        host.Stop(15s);
    }
    console.SetLogSink(nullptr);
    std::fclose(quiet);
}

void ProbeRound(benchmark::State& state)
{
    for (auto _ : state)
    {
        Probe();
        state.SetIterationTime(probeSecondsPerStep.back() * kProbeSteps);
        state.counters["us_per_step"] = probeSecondsPerStep.back() * 1e6;
    }
}

// ---- the bare baseline ----------------------------------------------------

// Answers every length-prefixed request with a message of the size its
// first four payload bytes ask for, until the peer closes.
[[noreturn]] void Echo(int fd)
{
    std::vector<char> buffer;
    while (true)
    {
        std::uint32_t length = 0;
        if (!ReadExactly(fd, reinterpret_cast<char*>(&length), 4))
            ::_exit(0);
        buffer.resize(std::max<std::size_t>(length, 4));
        if (!ReadExactly(fd, buffer.data(), length))
            ::_exit(0);
        std::uint32_t answer = 0;
        std::memcpy(&answer, buffer.data(), 4);
        std::vector<char> reply(4 + answer, 'a');
        std::memcpy(reply.data(), &answer, 4);
        if (!WriteExactly(fd, reply.data(), reply.size()))
            ::_exit(0);
    }
}

class Peer
{
public:
    Peer(int fd, pid_t child) : fd_(fd), child_(child) {}
    ~Peer()
    {
        ::close(fd_);
        ::waitpid(child_, nullptr, 0);
    }
    // One request of `requestBytes` and its answer of `answerBytes`.
    bool Exchange(std::size_t requestBytes, std::size_t answerBytes)
    {
        requestBytes = std::max<std::size_t>(requestBytes, 4);
        frame_.assign(4 + requestBytes, 'r');
        const auto length = static_cast<std::uint32_t>(requestBytes);
        const auto answer = static_cast<std::uint32_t>(answerBytes);
        std::memcpy(frame_.data(), &length, 4);
        std::memcpy(frame_.data() + 4, &answer, 4);
        if (!WriteExactly(fd_, frame_.data(), frame_.size()))
            return false;
        std::uint32_t got = 0;
        if (!ReadExactly(fd_, reinterpret_cast<char*>(&got), 4))
            return false;
        answer_.resize(got);
        return ReadExactly(fd_, answer_.data(), got);
    }

private:
    int fd_;
    pid_t child_;
    std::vector<char> frame_;
    std::vector<char> answer_;
};

std::unique_ptr<Peer> UnixPeer()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        throw std::runtime_error("socketpair failed");
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pair[0]);
        Echo(pair[1]);
    }
    ::close(pair[1]);
    return std::make_unique<Peer>(pair[0], child);
}

std::unique_ptr<Peer> TcpPeer()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::close(listener);
        Echo(fd);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw std::runtime_error("cannot connect on loopback");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::close(listener);
    return std::make_unique<Peer>(fd, child);
}

// The round trips of one step, bare: the execute request/answer and the
// block's runtime calls over a Unix socket, the instrument messages over
// loopback TCP (`extraQueries` more than counted, to show one VISA query's share).
void BareStep(benchmark::State& state, int extraQueries)
{
    auto unixPeer = UnixPeer();
    auto tcpPeer = TcpPeer();
    const double queries = shape.instrumentQueries + extraQueries;
    double callsDue = 0;
    double queriesDue = 0;
    for (auto _ : state)
    {
        bool ok = unixPeer->Exchange(shape.executeBytes, kAnswerBytes);
        for (callsDue += shape.runtimeCalls; callsDue >= 1; callsDue -= 1)
            ok = ok && unixPeer->Exchange(shape.callBytes, kAnswerBytes);
        for (queriesDue += queries; queriesDue >= 1; queriesDue -= 1)
            ok = ok && tcpPeer->Exchange(16, 32); // "*OPT?\n" and the option list
        if (!ok)
        {
            state.SkipWithError("the echo peer went away");
            return;
        }
    }
    state.counters["unix_exchanges"] = 1 + shape.runtimeCalls;
    state.counters["tcp_exchanges"] = queries;
}

void BareStepCounted(benchmark::State& state)
{
    BareStep(state, 0);
}

void BareStepWithOneQuery(benchmark::State& state)
{
    BareStep(state, 1);
}

// Google Benchmark reports per-iteration time; keep the figures for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            // The mean/median/stddev rows of --benchmark_repetitions are no runs.
            if (run.run_type == Run::RT_Aggregate || run.error_occurred)
                continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.benchmark_name().rfind("BareStepCounted", 0) == 0)
                bareSecondsPerStep.push_back(seconds);
            else if (run.benchmark_name().rfind("BareStepWithOneQuery", 0) == 0)
                bareWithQuerySecondsPerStep.push_back(seconds);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WorkFolderCleanup cleanup;
    try
    {
        MakeWorkFolder();
        Probe(); // counts what a step needs, before the first bare round is sized by it
        probeSecondsPerStep.clear();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "runtime_bench: %s\n", e.what());
        return 1;
    }
    // The bare exchanges fork their echo peers; no thread of a probe is left
    // by then (each probe ends its link, host and simulator before it returns).
    // The bare round trips and varnock-run take turns, so that a load that
    // comes and goes weighs on both; the ratio is the median of the rounds'
    // own ratios, each of a run against the bare round just before it.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round)
    {
        benchmark::RegisterBenchmark("BareStepCounted", BareStepCounted)->MinTime(0.3);
        benchmark::RegisterBenchmark("VarnockRun/10000_CheckOption", VarnockRun)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LinkAlone/CheckOption", ProbeRound)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BareStepWithOneQuery", BareStepWithOneQuery)->MinTime(0.3);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nOne CheckOption step needs: 1 execute request/answer (%zu bytes), %.2f runtime "
                "calls (mean %zu bytes), %.2f instrument messages (Init: %ld)\n",
                shape.executeBytes, shape.runtimeCalls, shape.callBytes, shape.instrumentQueries,
                shape.initQueries);
    const double runner = Tollmark::Varnock::Bench::Median(runnerSecondsPerStep);
    const double bare = Tollmark::Varnock::Bench::Median(bareSecondsPerStep);
    const double bareWithQuery = Tollmark::Varnock::Bench::Median(bareWithQuerySecondsPerStep);
    if (runner > 0 && bare > 0)
    {
        std::printf("medians of %zu varnock-run runs and %zu bare rounds:\n",
                    runnerSecondsPerStep.size(), bareSecondsPerStep.size());
        std::printf("varnock-run:        %9.0f steps/s (%.1f us/step)\n", 1 / runner, runner * 1e6);
        const double probe = Tollmark::Varnock::Bench::Median(probeSecondsPerStep);
        std::printf("link alone (probe): %9.0f steps/s (%.1f us/step)\n", 1 / probe, probe * 1e6);
        std::printf("bare round trips:   %9.0f steps/s (%.1f us/step; with one VISA query "
                    "%.1f us)\n",
                    1 / bare, bare * 1e6, bareWithQuery * 1e6);
        Tollmark::Varnock::Bench::PrintRatio(
            "light step (CheckOption) vs its bare round trips",
            Tollmark::Varnock::Bench::RatiosOfRounds(runnerSecondsPerStep, bareSecondsPerStep),
            "<= 1.3");
        Tollmark::Varnock::Bench::PrintRatio(
            "link alone (probe) vs bare round trips",
            Tollmark::Varnock::Bench::RatiosOfRounds(probeSecondsPerStep, bareSecondsPerStep),
            "about 1");
    }
    return 0;
}
