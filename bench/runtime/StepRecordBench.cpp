// What varnock-run spends per light step besides its round trips: the
// progress and result lines on the console (and in console.log) and the
// step's rows in the run's journal and, in batches, in the results
// database, in this process without a block.
// The figure is the part of a CheckOption step that the link does not
// explain; runtime_bench shows the step as a whole.

#include "runtime/Console.h"
#include "runtime/results/ResultsStore.h"

#include "bench/support/Summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace Tollmark::Varnock::Runtime;

fs::path workFolder;
std::vector<double> secondsPerStep;

struct WorkFolderCleanup
{
    ~WorkFolderCleanup()
    {
        std::error_code ignored;
        if (!workFolder.empty())
            fs::remove_all(workFolder, ignored);
    }
};

void RecordLightStep(benchmark::State& state)
{
    static int runs = 0;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    {
        Console console(quiet, false);
        ResultsStore results(workFolder / ("results-" + std::to_string(++runs)), "steps",
                             workFolder / "steps.yaml");
        console.SetLogSink([&results](const std::string& line) { results.AppendConsole(line); });
        const ResultContext context{0, 1, 0, "", "Analyzer"};
        int index = 1;
        for (auto _ : state)
        {
            ++index;
            console.Progress(index, 1000000, "Analyzer.CheckOption");
            results.StepStarted({index, "Analyzer.CheckOption", "CheckOption",
                                 "{\"OptionName\":\"Q27\"}", context, ""});
            console.Message(Console::Level::Info, "Analyzer",
                            "CheckOption passed: OptionAvailable = true");
            results.StepFinished(StepOutcome::Passed, "", "{\"OptionAvailable\":true}");
        }
        console.SetLogSink(nullptr);
        results.Finish(0, "done");
    }
    std::fclose(quiet);
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type != Run::RT_Aggregate && !run.error_occurred)
                secondsPerStep.push_back(run.GetAdjustedRealTime() /
                                         benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WorkFolderCleanup cleanup;
    auto pattern = (fs::temp_directory_path() / "varnock-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        std::fprintf(stderr, "step_record_bench: cannot create a temporary folder\n");
        return 1;
    }
    workFolder = pattern;
    for (int round = 0; round < 3; ++round)
        benchmark::RegisterBenchmark("RecordLightStep", RecordLightStep)
            ->Iterations(20000)
            ->Unit(benchmark::kMicrosecond);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Tollmark::Varnock::Bench::PrintFigure(
        "recording of a light step (console lines and database row)",
        Tollmark::Varnock::Bench::Median(secondsPerStep) * 1e6, "us",
        "a small part of the light step's 1.3x");
    return 0;
}
