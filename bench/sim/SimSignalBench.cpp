// The cost of the simulated amplifier measurement: one acquisition of the
// amplifier channel (the capture through predistorter and amplifier, its
// spectrum, traces and EVM) followed by a DPD update (the least-squares fit)
// at the default capture length, against one FFT of that length in the same
// run. A and B run in interleaved rounds; the ratio is the median of the
// rounds' own ratios, the time the median CPU time of the rounds.

#include "bench/support/Summary.h"
#include "sim/model/Instrument.h"
#include "sim/signal/Fft.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Tollmark::Varnock::Sim;

// The capture length of the demo's waveform (LTE 10 MHz, 1 ms), lead included.
std::size_t CaptureLength()
{
    const auto s = Signal::StimulusFor(Signal::StandardOf("LTE_FDD_10M50RB", 7.5), 1);
    std::size_t length = Signal::Capture::kLead;
    for (std::size_t k = 0; k < 14; ++k)
        length += s->prefixLength[k] + static_cast<std::size_t>(s->fftSize);
    return length;
}

class Bench
{
public:
    Bench()
    {
        InstrumentConfig c;
        c.storage = dir_;
        instrument_ = std::make_unique<Instrument>(c);
        session_ = instrument_->NewSession();
        session_->Execute(
            "INST:SEL Amplifier;:CONF:REFS:CWF:FPAT 'c:/LTE_FDD_10M50RB.wv';:CONF:REFS:CWF:WRIT;"
            ":CONF:DPD:FNAM 'DpdFile1';:CONF:GEN:POW:LEV 6.5;:FREQ:CENT 1950 MHz");
        session_->Execute("INIT:IMM;:CONF:DPD:UPD;:CONF:DPD:UPD:LEDS?");
    }
    ~Bench()
    {
        session_.reset();
        instrument_.reset();
        std::filesystem::remove_all(dir_);
    }
    void AcquireAndUpdate() { session_->Execute("INIT:IMM;:CONF:DPD:UPD;:CONF:DPD:UPD:LEDS?"); }

private:
    std::string dir_ = []
    {
        std::string dir = (std::filesystem::temp_directory_path() / "sim-signal-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            std::abort();
        return dir;
    }();
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<ScpiSession> session_;
};

void BM_AcquisitionWithDpdUpdate(benchmark::State& state)
{
    static Bench bench;
    for (auto _ : state)
        bench.AcquireAndUpdate();
}

void BM_FftOfCaptureLength(benchmark::State& state)
{
    Signal::Samples data(CaptureLength(), Signal::Complex{1, 0.5});
    for (auto _ : state)
    {
        Signal::Fft(data);
        benchmark::DoNotOptimize(data.data());
    }
}

// CPU time per iteration of every single run, in registration order.
class CpuTimes : public Tollmark::Varnock::Bench::RunCollector
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type != Run::RT_Aggregate && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        RunCollector::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Tollmark::Varnock::Bench::RegisterInterleaved(
        5,
        {{"BM_FftOfCaptureLength", BM_FftOfCaptureLength},
         {"BM_AcquisitionWithDpdUpdate", BM_AcquisitionWithDpdUpdate}},
        [](benchmark::internal::Benchmark* b) { b->MinTime(0.5)->Unit(benchmark::kMillisecond); });
    CpuTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& fft = reporter.times["BM_FftOfCaptureLength"];
    const auto& acquisition = reporter.times["BM_AcquisitionWithDpdUpdate"];
    if (!fft.empty() && fft.size() == acquisition.size())
    {
        const double ms = Tollmark::Varnock::Bench::Median(acquisition);
        std::cout << "acquisition with DPD update: " << ms << " ms CPU; one FFT of "
                  << CaptureLength() << " samples: " << Tollmark::Varnock::Bench::Median(fft)
                  << " ms" << std::endl;
        Tollmark::Varnock::Bench::PrintFigure("analyzer-sim acquisition with DPD update (CPU)", ms,
                                              "ms", "<= 50");
        // 50 ms is about 26 such FFTs on the build machine (1.9 ms each).
        Tollmark::Varnock::Bench::PrintRatio(
            "analyzer-sim acquisition with DPD update vs one FFT",
            Tollmark::Varnock::Bench::RatiosOfRounds(acquisition, fft), "<= 26");
    }
    benchmark::Shutdown();
    return 0;
}
