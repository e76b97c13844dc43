// One ExecuteQ27 cycle with q27Started (after Q27Settings: level,
// frequency, hold-off, reference signal, acquisition and a DPD table update)
// through varnock-run, the host and the block against analyzer-sim, against
// the sum of the protocol round trips that cycle needs, replayed bare over
// one loopback TCP connection to an analyzer-sim of its own (set up first by
// the replayed Init, InitQ27 and Q27Settings), both measured in this run.
//
// The round trips are counted, not assumed: the block runs the same calls
// once in this process behind the recording fake runtime, and its VISA calls
// become the instrument messages the runtime's VISA layer sends for them.

#include "bench/block/AnalyzerReplayBench.h"
#include "common/MessageRecord.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Tollmark::Varnock::Bench::Message;

constexpr int kSteps = 20; // ExecuteQ27 steps per varnock-run
const fs::path kBin = VARNOCK_BIN_DIR;

// The procedure's calls; the fake runs the same ones.
constexpr const char* kProcedureHead = R"(blocks:
  - name: Analyzer
simulator:
  family: ZR9
  options: [Q27, Q63, Q59, Q58, H32, H31]
paths:
  DUT_OUT: { loss: 3.5 }
steps:
  - Analyzer.Init: { VisaResource: sim, ForceScpi: false, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.InitQ27
  - Analyzer.Q27Settings:
      { OutputPath: DUT_OUT, TxStandard: LTE10M, Waveform: "multistd_2/LTE_FDD_10M50RB" }
)";
constexpr const char* kCycle =
    "Analyzer.ExecuteQ27: { UpdateSigGen: true, Frequency: 1950, OutputPath: DUT_OUT, "
    "TxStandard: LTE10M, WvName: multistd_2, WvSegName: LTE_FDD_10M50RB, VgrLevel: 6.5, "
    "VgrPEP: 14.5 }";

struct Dialogue
{
    std::vector<Message> setUp; // Init, InitQ27, Q27Settings
    std::vector<Message> cycle; // one ExecuteQ27
};

Dialogue ExecuteQ27Dialogue()
{
    Tollmark::Varnock::Bench::RecordingAnalyzer analyzer(
        {"Q63", "Q59", "Q58", "Q27", "H32", "H31"});
    auto& runtime = analyzer.Runtime();
    auto& block = analyzer.Block();
    runtime.SetAnswer("CONFigure:REFSignal:CWF:LEDState?", "GRE\n");
    runtime.SetAnswer("CONF:DPD:UPD:LEDS?", "GRE\n");
    runtime.SetDoubleResult("SendSyncGetPathLoss", -3.5);
    runtime.QueueRecord(
        "SendSyncMsgData",
        Tollmark::Varnock::Common::CreateRecord<TM_B_DeviceTMAnalyzer::ReplyGetSigGenSettingsType>(
            Tollmark::Varnock::Common::ContextOf(block))
            .release());

    block.Init(false, "TCPIP::127.0.0.1::hislip0", false, false, true, "192.168.10.30", 10, 10.0,
               0.0, "E10");
    block.InitQ27(true, "AUTO", 0.0, -0.0226, -0.02, true, 0.05);
    block.Q27Settings(1920.0, -1.0, 0.0, 0.0, 0.15, 0.0, 1.0, 30.0, "PmFirst", "DUT_OUT", "LTE10M",
                      "multistd_2/LTE_FDD_10M50RB", false, 5.0);
    Dialogue dialogue;
    dialogue.setUp = Tollmark::Varnock::Bench::MessagesOf(runtime.Calls());
    runtime.ClearCalls();
    block.ExecuteQ27(true, 1950.0, -1.0, true, 0.0, 0.0, 0.15, 0.0, 1.0, 30.0, "DUT_OUT", "LTE10M",
                     "multistd_2", "LTE_FDD_10M50RB", 6.5, 14.5);
    dialogue.cycle = Tollmark::Varnock::Bench::MessagesOf(runtime.Calls());
    return dialogue;
}

Dialogue dialogue;
fs::path workFolder;

void BareRoundTrips(benchmark::State& state)
{
    Tollmark::Varnock::Bench::ReplayBare(state, kBin, workFolder / "storage", dialogue.setUp,
                                         dialogue.cycle);
}

void VarnockRunExecuteQ27(benchmark::State& state)
{
    const auto procedure = workFolder / "executeq27.yaml";
    std::ofstream(procedure) << kProcedureHead << "  - repeat: " << kSteps
                             << "\n    steps:\n      - " << kCycle << "\n";
    Tollmark::Varnock::Bench::TimeVarnockRunSteps(state, kBin, workFolder, procedure,
                                                  "Analyzer.ExecuteQ27", kSteps);
}

} // namespace

int main(int argc, char** argv)
{
    return Tollmark::Varnock::Bench::RunReplayBenchmark(
        argc, argv, workFolder,
        {"executeq27_bench", "executeq27-bench", "ExecuteQ27",
         [] { dialogue = ExecuteQ27Dialogue(); },
         []
         {
             std::printf(
                 "One ExecuteQ27 cycle after Q27Settings: %zu instrument messages, %zu answered\n",
                 dialogue.cycle.size(), Tollmark::Varnock::Bench::AnsweredCount(dialogue.cycle));
         },
         BareRoundTrips, VarnockRunExecuteQ27});
}
