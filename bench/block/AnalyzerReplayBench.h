#pragma once

// What the analyzer block's replay benchmarks share: the block behind the
// recording fake runtime, answering as a ZR9 with a probe attached, and the
// main of a benchmark program that compares a block function through
// varnock-run with its instrument messages replayed bare.

#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include "bench/support/InstrumentReplay.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace Tollmark::Varnock::Bench
{

// The block runs its calls once in this process, so that its VISA calls can
// become the instrument messages the runtime's VISA layer sends for them.
class RecordingAnalyzer
{
public:
    // Answers "1" to every query but the identity and the probe state, and
    // has the given options.
    explicit RecordingAnalyzer(std::initializer_list<const char*> options)
        : runtime_(new Testing::FakeRuntimeWrapper), block(InstanceInfo(runtime_))
    {
        runtime_->SetDefaultAnswer("1\n");
        runtime_->SetAnswer("*IDN?", "Tollmark,ZR9-26,100005,2.30.03\n");
        runtime_->SetAnswer("PROB:SET:STAT?; *OPC?", "DET\n");
        for (const char* option : options)
            runtime_->AddOption(option);
    }

    Testing::FakeRuntimeWrapper& Runtime() { return *runtime_; }
    TM_B_DeviceTMAnalyzer::B_DeviceTMAnalyzer& Block() { return block; }

private:
    static Common::BlockInstanceDllInfo InstanceInfo(Testing::FakeRuntimeWrapper* wrapper)
    {
        Testing::InstanceSettings settings;
        settings.name = "Analyzer";
        settings.typeName = "B_DeviceTMAnalyzer";
        settings.wrapper = wrapper;
        return Testing::MakeInstanceInfo(settings);
    }

    Testing::FakeRuntimeWrapper* runtime_; // adopted by the block
    TM_B_DeviceTMAnalyzer::B_DeviceTMAnalyzer block;
};

// One benchmark program: `prepare` counts the instrument messages once the
// work folder exists (a failure ends the program with 1 and its text),
// `summary` is printed before the three rounds of `bare` and
// `throughRuntime`; the work folder goes at the end.
struct ReplayBenchmark
{
    const char* program;      // in the failure text
    const char* folderPrefix; // of the temporary work folder
    const char* function;     // the block function, as the figure names it
    std::function<void()> prepare;
    std::function<void()> summary;
    void (*bare)(benchmark::State&);
    void (*throughRuntime)(benchmark::State&);
};

inline int RunReplayBenchmark(int argc, char** argv, std::filesystem::path& workFolder,
                              const ReplayBenchmark& bench)
{
    benchmark::Initialize(&argc, argv);
    try
    {
        workFolder = MakeWorkFolder(bench.folderPrefix);
        bench.prepare();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: %s\n", bench.program, e.what());
        return 1;
    }

    bench.summary();
    CompareWithBareReplay(bench.function, bench.bare, bench.throughRuntime);
    std::error_code ignored;
    std::filesystem::remove_all(workFolder, ignored);
    return 0;
}

} // namespace Tollmark::Varnock::Bench
