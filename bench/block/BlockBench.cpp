// Cost of the block's hottest paths through the recording fake runtime,
// against one plain forwarded runtime call measured in the same run:
//   - an emulated VisaStdQuery (the emulation path of every instrument call);
//   - SetOutputLoss when path and frequency are those of the last look-up
//     (the measurement functions apply the output loss on every call).
// The fake records every call; its record is cleared every few thousand
// iterations so that memory stays flat.

#include "bench/support/Summary.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using TM_B_DeviceTMAnalyzer::B_DeviceTMAnalyzer;
using Tollmark::Varnock::Testing::FakeRuntimeWrapper;

constexpr std::int64_t kClearEvery = 4096;

struct Bench
{
    explicit Bench(bool emulation)
    {
        auto fake = std::make_unique<FakeRuntimeWrapper>();
        runtime = fake.get();
        Tollmark::Varnock::Testing::InstanceSettings settings;
        settings.name = "Analyzer";
        settings.typeName = "B_DeviceTMAnalyzer";
        settings.logLevel = 3;
        settings.emulation = emulation;
        settings.wrapper = fake.release();
        block = std::make_unique<B_DeviceTMAnalyzer>(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
        runtime->SetAnswer("*IDN?", "Tollmark,ZR9-26,101234/026,2.30.03\n");
        runtime->SetAnswer("DISP:TRAC:Y:RLEV?", "29.5\n");
        block->Init(true, "TCPIP::192.168.10.20::hislip0", false, false, true, "192.168.10.30", 10,
                    29.5, 23.5, "E10");
        runtime->ClearCalls();
    }

    void Tidy(std::int64_t iteration)
    {
        if (iteration % kClearEvery == 0)
            runtime->ClearCalls();
    }

    FakeRuntimeWrapper* runtime = nullptr;
    std::unique_ptr<B_DeviceTMAnalyzer> block;
};

// Baseline: one forwarded runtime call that the fake records.
void BM_Baseline_ForwardedRuntimeCall(benchmark::State& state)
{
    Bench bench(true);
    std::int64_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.block->GetGlobalScpiDebugLevel());
        bench.Tidy(++i);
    }
}

void BM_EmulatedVisaStdQuery(benchmark::State& state)
{
    Bench bench(true);
    std::string reply;
    std::int64_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.block->VisaStdQuery("*IDN?", reply, 1024, "Default reply"));
        bench.Tidy(++i);
    }
}

void BM_SetOutputLossUnchanged(benchmark::State& state)
{
    Bench bench(false);
    bench.block->SetOutputLoss("DUT_OUT", 1920.0); // the look-up the others repeat
    std::int64_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.block->SetOutputLoss("DUT_OUT", 1920.0));
        bench.Tidy(++i);
    }
}

// The block-local stopwatch part of SetOutputLoss alone: create, start,
// stop, read, delete (no runtime call), to tell its share of the cost.
void BM_BlockLocalTimerCycle(benchmark::State& state)
{
    Bench bench(true);
    for (auto _ : state)
    {
        const int timer = bench.block->CreateTimer();
        bench.block->StartTimer(timer);
        bench.block->StopTimer(timer);
        benchmark::DoNotOptimize(bench.block->GetElapsedTimeMs(timer));
        bench.block->DeleteTimer(timer);
    }
}

void PrintRatios(const Tollmark::Varnock::Bench::RunCollector& runs)
{
    const double baseline = runs.MedianTime("BM_Baseline_ForwardedRuntimeCall");
    if (baseline <= 0)
        return;
    std::printf("\nMedian ns per call, and as multiples of one forwarded runtime call (median "
                "of the rounds' own multiples):\n");
    for (const char* name :
         {"BM_EmulatedVisaStdQuery", "BM_SetOutputLossUnchanged", "BM_BlockLocalTimerCycle"})
    {
        const double time = runs.MedianTime(name);
        std::printf("  %-36s %10.1f ns  %6.2fx\n", name, time,
                    runs.TimeRatios(name, "BM_Baseline_ForwardedRuntimeCall").median);
    }
    Tollmark::Varnock::Bench::PrintRatio(
        "emulated VisaStdQuery vs one forwarded runtime call",
        runs.TimeRatios("BM_EmulatedVisaStdQuery", "BM_Baseline_ForwardedRuntimeCall"), "<= 2");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Every case takes its turn against the baseline, five rounds.
    Tollmark::Varnock::Bench::RegisterInterleaved(
        5,
        {{"BM_Baseline_ForwardedRuntimeCall", BM_Baseline_ForwardedRuntimeCall},
         {"BM_EmulatedVisaStdQuery", BM_EmulatedVisaStdQuery},
         {"BM_SetOutputLossUnchanged", BM_SetOutputLossUnchanged},
         {"BM_BlockLocalTimerCycle", BM_BlockLocalTimerCycle}},
        [](benchmark::internal::Benchmark*) {});
    Tollmark::Varnock::Bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
