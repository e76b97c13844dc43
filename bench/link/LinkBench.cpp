// The link's costs between two processes, against a bare Unix-socket
// ping-pong of the same bytes measured in the same run:
//  - RuntimeCall: one SendLogConsole from a block (BlockBase, the channel
//    wrapper, the channel library) to a runtime process serving it with
//    BlockLink, and its answer;
//  - BarePingPong: the same request and answer sizes over a socketpair;
//  - CheckOption: one block function of the real block library in
//    emulation mode, from BlockLink through the host to its reply.
// The summary prints the runtime call's median against the bare median.

#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "tests/link/FakeBlockLibrary.h"
#include "tests/link/ScriptedInstrument.h"
#include "tests/support/TestBlock.h"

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
#include <memory>
#include <string>
#include <vector>

namespace
{

using Tollmark::Varnock::Bench::Framed;

using namespace Tollmark::Varnock::Runtime::Link;

const std::string kBlockName = "Analyzer";
const std::string kText = "abc";
// SendLogConsole: id, name and NUL, level, text and NUL; the answer is one status byte.
const std::size_t kRequestSize = 4 + kBlockName.size() + 1 + 4 + kText.size() + 1;
const std::size_t kAnswerSize = 1;

void BarePingPong(benchmark::State& state)
{
    Tollmark::Varnock::Bench::BarePingPong(state, Framed(kRequestSize), Framed(kAnswerSize));
}

// The fake block library's exports are not used by runtime calls.
class IdleBlock : public LinkTest::FakeBlockBehaviour
{
public:
    void Execute(LinkTest::FakeBlockCall&) override {}
    void Check(const char*, char* result) override { result[0] = 1; }
    void Catch(const char*) override {}
    int ParameterRecordSize(const char*) override { return -1; }
};

class QuietRuntime : public RuntimeCallHandler
{
public:
    void SendLogConsole(const std::string&, int, const std::string&) override {}
};

void RuntimeCall(benchmark::State& state)
{
    static int round = 0;
    const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(++round);
    Tollmark::Varnock::Testing::InstanceSettings settings;
    settings.name = kBlockName;
    settings.label = "Bench";
    settings.typeName = "LinkFakeBlock";
    settings.blockChannel = "bench-block-" + suffix;
    settings.runtimeChannel = "bench-runtime-" + suffix;
    settings.runtimeMode = 1;
    settings.logLevel = 4;

    int ready[2];
    if (::pipe(ready) != 0)
    {
        state.SkipWithError("pipe failed");
        return;
    }
    const pid_t runtime = ::fork();
    if (runtime == 0)
    {
        ::close(ready[0]);
        QuietRuntime handler;
        BlockLink link({kBlockName, settings.blockChannel, settings.runtimeChannel, 20000, {}, {}},
                       handler);
        char one = 1;
        if (::write(ready[1], &one, 1) != 1)
            ::_exit(1);
        link.WaitStopped(std::chrono::minutes(10));
        ::_exit(0);
    }
    ::close(ready[1]);
    char one = 0;
    if (::read(ready[0], &one, 1) != 1)
    {
        state.SkipWithError("runtime process failed");
        return;
    }
    ::close(ready[0]);
    IdleBlock idle;
    LinkFakeBlockInstall(&idle);
    {
        Tollmark::Varnock::Testing::TestBlock block(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
        for (auto _ : state)
            block.SendLogConsole(2, kText);
    }
    LinkFakeBlockInstall(nullptr);
    ::waitpid(runtime, nullptr, 0);
}

#if defined(VARNOCK_HOST_PATH)
void CheckOption(benchmark::State& state)
{
    static int round = 0;
    const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(++round);
    HostInstance instance;
    instance.name = kBlockName;
    instance.label = "TMAnalyzer";
    instance.blockChannel = "bench-analyzer-block-" + suffix;
    instance.runtimeChannel = "bench-analyzer-runtime-" + suffix;
    instance.logLevel = 4;
    instance.emulation = true;
    LinkTest::ScriptedInstrument instrument;
    BlockLink link({instance.name, instance.blockChannel, instance.runtimeChannel, 20000, {}, {}},
                   instrument);
    HostOptions options;
    options.hostPath = VARNOCK_HOST_PATH;
    options.libraryPath = VARNOCK_BLOCK_LIBRARY_PATH;
    options.instances = {instance};
    SurrogateHost host(options);
    if (!host.WaitReady(std::chrono::seconds(30)))
    {
        state.SkipWithError("host not ready");
        return;
    }
    ExecuteCall init;
    init.functionId = "Init";
    std::vector<std::uint8_t> initPayload(564, 0);
    std::memcpy(initPayload.data() + 1, "TCPIP::127.0.0.1::5025::SOCKET", 30);
    std::memcpy(initPayload.data() + 534, "INT", 3);
    init.record = BlockLink::MakeRecord({1, 1, 0, 1, 0}, initPayload);
    ExecuteResult initResult = link.Execute(init);
    if (!initResult.ok)
    {
        state.SkipWithError(("Init failed: " + initResult.error).c_str());
        return;
    }
    ExecuteCall call;
    call.functionId = "CheckOption";
    std::vector<std::uint8_t> option(30, 0);
    std::memcpy(option.data(), "Q27", 3);
    call.record = BlockLink::MakeRecord({1, 1, 0, 1, 0}, option);
    for (auto _ : state)
    {
        ExecuteResult result = link.Execute(call);
        if (!result.ok || !result.replied)
        {
            state.SkipWithError("CheckOption failed");
            break;
        }
    }
    host.Stop(std::chrono::seconds(30));
}
#endif

// Bare ping-pong and runtime call take turns, five rounds, and then bare
// ping-pong and block function; each ratio is the median of its rounds' own,
// each against the bare round of its pair (the two groups' bare rounds are
// not pooled).
void RegisterRounds()
{
    const auto realTime = [](benchmark::internal::Benchmark* b) { b->UseRealTime(); };
    Tollmark::Varnock::Bench::RegisterInterleaved(
        5, {{"BarePingPong/beside-call", BarePingPong}, {"RuntimeCall", RuntimeCall}}, realTime);
#if defined(VARNOCK_HOST_PATH)
    Tollmark::Varnock::Bench::RegisterInterleaved(
        5, {{"BarePingPong/beside-function", BarePingPong}, {"CheckOption", CheckOption}},
        realTime);
#endif
}

void PrintSummary(const Tollmark::Varnock::Bench::RunCollector& runs)
{
    const double bare = runs.MedianTime("BarePingPong/beside-call");
    const double call = runs.MedianTime("RuntimeCall");
    const double function = runs.MedianTime("CheckOption");
    std::printf("\nMedian real time per round trip:\n");
    std::printf("  bare ping-pong (%zu + %zu bytes): %.2f us\n", kRequestSize, kAnswerSize,
                bare / 1000.0);
    if (bare > 0 && call > 0)
    {
        std::printf("  runtime call SendLogConsole:    %.2f us\n", call / 1000.0);
        Tollmark::Varnock::Bench::PrintRatio(
            "runtime call vs bare ping-pong",
            runs.TimeRatios("RuntimeCall", "BarePingPong/beside-call"), "<= 1.5");
    }
    if (runs.MedianTime("BarePingPong/beside-function") > 0 && function > 0)
    {
        std::printf("  block function CheckOption:     %.2f us\n", function / 1000.0);
        Tollmark::Varnock::Bench::PrintRatio(
            "emulated block function CheckOption vs bare ping-pong",
            runs.TimeRatios("CheckOption", "BarePingPong/beside-function"),
            "none (bare round trips it costs)");
    }
}

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/varnock-link-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    ::setenv("VARNOCK_CHANNEL_DIR", folder, 1);
    benchmark::Initialize(&argc, argv);
    RegisterRounds();
    Tollmark::Varnock::Bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
