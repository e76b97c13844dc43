// One request and its answer between two processes: through the channel
// library, and as a bare Unix-socket ping-pong of the same bytes (length
// prefix included) as the baseline. The summary prints library / bare, the
// median of the rounds' own ratios.

#include "channel/CommunicationChannel.h"

#include "bench/support/BareExchange.h"
#include "bench/support/Summary.h"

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

using Tollmark::Varnock::Bench::Framed;

void BareSocket(benchmark::State& state)
{
    const auto frame = Framed(static_cast<std::size_t>(state.range(0)));
    Tollmark::Varnock::Bench::BarePingPong(state, frame, frame); // an echo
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

constexpr int kSizes[] = {64, 4096};

// Bare socket and channel take turns, five rounds for each size.
void RegisterRounds()
{
    for (const int size : kSizes)
        Tollmark::Varnock::Bench::RegisterInterleaved(
            5, {{"BareSocket", BareSocket}, {"Channel", Channel}},
            [size](benchmark::internal::Benchmark* b) { b->Arg(size)->UseRealTime(); });
}

void PrintRatios(const Tollmark::Varnock::Bench::RunCollector& runs)
{
    std::printf(
        "\nRound trip, median real time of interleaved rounds (the ratio: of each round):\n");
    for (const int size : kSizes)
    {
        std::string arg(1, '/');
        arg += std::to_string(size);
        const double bare = runs.MedianTime("BareSocket" + arg);
        const double channel = runs.MedianTime("Channel" + arg);
        if (bare <= 0 || channel <= 0)
            continue;
        std::printf("  %d bytes: bare %.2f us, channel %.2f us\n", size, bare / 1000.0,
                    channel / 1000.0);
        Tollmark::Varnock::Bench::PrintRatio(
            "channel library " + std::to_string(size) + " B round trip vs bare socket",
            runs.TimeRatios("Channel" + arg, "BareSocket" + arg), "<= 1.5");
    }
}

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/varnock-channel-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    ::setenv("VARNOCK_CHANNEL_DIR", folder, 1);

    benchmark::Initialize(&argc, argv);
    RegisterRounds();
    Tollmark::Varnock::Bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
