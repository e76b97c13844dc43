// One InitQ27 with every option (LTE, EVDO, WCDMA, amplifier; a probe
// attached) through varnock-run, the host and the block against analyzer-sim,
// against the sum of the protocol round trips that InitQ27 needs, replayed
// bare over one loopback TCP connection to an analyzer-sim of its own, both
// measured in this run.
//
// The round trips are counted, not assumed: the block runs InitQ27 once in
// this process behind the recording fake runtime, and its VISA calls become
// the instrument messages the runtime's VISA layer sends for them.

#include "bench/block/AnalyzerReplayBench.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Tollmark::Varnock::Bench::Message;

constexpr int kSteps = 20; // InitQ27 steps per varnock-run
const fs::path kBin = VARNOCK_BIN_DIR;

// The instrument messages of one InitQ27 with every option and a probe.
std::vector<Message> InitQ27Messages()
{
    Tollmark::Varnock::Bench::RecordingAnalyzer analyzer({"Q63", "Q59", "Q58", "Q27"});
    analyzer.Block().Init(true, "TCPIP::127.0.0.1::hislip0", false, false, true, "127.0.0.1", 10,
                          10.0, 0.0, "E10");
    analyzer.Runtime().ClearCalls();
    analyzer.Block().InitQ27(true, "AUTO", 0.0, -0.0226, -0.02, true, 0.05);
    return Tollmark::Varnock::Bench::MessagesOf(analyzer.Runtime().Calls());
}

std::vector<Message> messages;
fs::path workFolder;

void BareRoundTrips(benchmark::State& state)
{
    Tollmark::Varnock::Bench::ReplayBare(state, kBin, workFolder / "storage", {}, messages);
}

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
    Tollmark::Varnock::Bench::TimeVarnockRunSteps(state, kBin, workFolder, procedure,
                                                  "Analyzer.InitQ27", kSteps);
}

} // namespace

int main(int argc, char** argv)
{
    return Tollmark::Varnock::Bench::RunReplayBenchmark(
        argc, argv, workFolder,
        {"initq27_bench", "initq27-bench", "InitQ27", [] { messages = InitQ27Messages(); },
         []
         {
             std::printf("One InitQ27 with every option: %zu instrument messages, %zu answered\n",
                         messages.size(), Tollmark::Varnock::Bench::AnsweredCount(messages));
         },
         BareRoundTrips, VarnockRunInitQ27});
}
