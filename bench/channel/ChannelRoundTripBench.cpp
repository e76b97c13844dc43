// One request and its answer between two processes: through the channel
// library, and as a bare Unix-socket ping-pong of the same bytes (length
// prefix included) as the baseline. The summary prints library / bare.

#include "channel/CommunicationChannel.h"

#include "bench/support/BareExchange.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

using Varnock::Bench::Framed;

void BareSocket(benchmark::State& state)
{
    const auto frame = Framed(static_cast<std::size_t>(state.range(0)));
    Varnock::Bench::BarePingPong(state, frame, frame); // an echo
}

void Channel(benchmark::State& state)
{
    const std::vector<char> message(static_cast<std::size_t>(state.range(0)), 'm');
    static int round = 0;
    const std::string name = "bench-" + std::to_string(::getpid()) + "-" + std::to_string(++round);
    void* requests = InitChannel(name.c_str(), 0, 0, 5000);
    if (requests == nullptr)
    {
        state.SkipWithError("InitChannel failed");
        return;
    }
    const pid_t echo = ::fork();
    if (echo == 0)
    {
        void* answers = InitChannel(name.c_str(), 1, 1, -1);
        void* data = nullptr;
        int size;
        while (answers != nullptr && (size = ReadData(answers, &data)) >= 0 &&
               WriteData(answers, data, size) >= 0)
            FreeChannelMemory(answers);
        ::_exit(0);
    }
    void* data = nullptr;
    auto exchange = [&]
    {
        const bool ok = WriteData(requests, message.data(), int(message.size())) >= 0 &&
                        ReadData(requests, &data) == int(message.size());
        FreeChannelMemory(requests);
        return ok;
    };
    if (!exchange()) // accepts the echo process
        state.SkipWithError("first exchange failed");
    for (auto _ : state)
    {
        if (!exchange())
        {
            state.SkipWithError("echo process failed");
            break;
        }
    }
    CloseChannel(requests);
    ::waitpid(echo, nullptr, 0);
}

BENCHMARK(BareSocket)->Arg(64)->Arg(4096)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(Channel)->Arg(64)->Arg(4096)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// Keeps the median round-trip time of every run for the summary.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                medians_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
    }

    void PrintRatios() const
    {
        const auto bare = medians_.find("BareSocket");
        const auto channel = medians_.find("Channel");
        if (bare == medians_.end() || channel == medians_.end())
            return;
        std::printf("\nRound trip, median real time (goal: channel within 1.5x of bare):\n");
        for (const auto& [args, channelTime] : channel->second)
        {
            const auto baseline = bare->second.find(args);
            if (baseline == bare->second.end())
                continue;
            std::printf("  %s bytes: bare %.2f us, channel %.2f us, ratio %.2f\n", args.c_str(),
                        baseline->second / 1000.0, channelTime / 1000.0,
                        channelTime / baseline->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/varnock-channel-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    ::setenv("VARNOCK_CHANNEL_DIR", folder, 1);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
