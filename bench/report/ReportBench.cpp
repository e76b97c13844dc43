// The run report of long runs: `varnock-run report` on a run of 10^4, 10^5
// and 10^6 steps, each its own process, for its time, its peak resident
// size above the same command's on a run of 10^2 steps (the runtime's base),
// and the size of report.html. The runs are written beforehand with the
// results store, shaped as a long sweep: every step in a loop over an index
// and three frequencies logs a gain (with a limit that 1 % of them fail),
// an ACLR and a timing, every other step as a test step of its own (before
// and after DPD: the plots overlay both, the Δ table compares them), and
// every 1000th step logs a trace of 1600 points in three columns. A run's
// loop plots then hold the two kinds of series that grow with a run: six
// series of n/6 points against the index, and n/3 series of three points
// against the frequency. Each figure is also given per 10^4 steps.
//
// The figures are plain amounts, one run of the command per repetition
// (--benchmark_repetitions=N gives the medians of N). --runtime=PATH
// measures another varnock-run on the same runs (an earlier build, say).

#include "bench/support/Summary.h"
#include "runtime/results/ResultsStore.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace Tollmark::Varnock::Runtime;

fs::path runtime = fs::path(VARNOCK_BIN_DIR) / "varnock-run";

const fs::path& Work()
{
    static const fs::path kFolder = []
    {
        auto pattern = (fs::temp_directory_path() / "varnock-report-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        return fs::path(pattern);
    }();
    return kFolder;
}

// A trace as SaveTrace logs it: Pin, Pout and phase of 1600 points.
std::string Trace(long step)
{
    std::string csv = "# ZR9 simulated\nPin [dBm],Pout [dBm],Phase [deg]\n";
    char row[96];
    for (int i = 0; i < 1600; ++i)
    {
        const double pin = -30 + i * 0.02;
        std::snprintf(row, sizeof row, "%f,%f,%f\n", pin, pin + 28 - std::exp((pin + 2) / 4),
                      0.3 * std::exp((pin + static_cast<double>(step % 7)) / 6));
        csv += row;
    }
    return csv;
}

// Writes a run of `steps` steps into `root`; answers its folder.
fs::path WriteRun(const fs::path& root, long steps)
{
    Limit gain;
    gain.result = "Gain";
    gain.max = 20;
    gain.unit = "dB";
    ResultsStore store(root, "sweep", "sweep.yaml",
                       {"bench", "report_bench", "PA-1", "Frequency=MHz", "", ""}, {gain});
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < steps; ++i)
    {
        const long index = i / 3;
        const int frequency = 1920 + 30 * static_cast<int>(i % 3);
        const auto values =
            "Index=" + std::to_string(index) + ";Frequency=" + std::to_string(frequency);
        const bool after = (i / 3) % 2 == 1;
        const std::uint32_t testStep = after ? 6 : 5;
        const ResultContext context{1, testStep, static_cast<std::uint32_t>(i + 1), values,
                                    "Analyzer"};
        store.StepStarted({static_cast<int>(i + 3), "Analyzer.Measure (" + values + ")", "Measure",
                           "{\"Frequency\":\"" + std::to_string(frequency) + "\"}", context,
                           after ? "after_dpd" : "before_dpd"});
        const auto tag = "Measure#" + std::to_string(testStep);
        const double gainValue = 15 + 0.01 * static_cast<double>(i % 97) + (i % 100 == 7 ? 8 : 0);
        store.AddResult({context, tag, "result", "Gain", "dB", std::to_string(gainValue)});
        store.AddResult({context, tag, "result", "ACLR", "dB",
                         std::to_string(-45 + std::sin(static_cast<double>(i) * 0.01))});
        store.AddResult({context, tag, "timing", "Measure Time", "s", "0.012"});
        if (i % 1000 == 999)
            store.AddTrace("AM_xM", Trace(i), context);
        store.StepFinished(i % 1000 == 500 ? StepOutcome::Failed : StepOutcome::Passed,
                           i % 1000 == 500 ? "the analyzer did not settle" : "");
    }
    store.Finish(1, "a sweep", store.Conclude(Verdict::None));
    std::printf("wrote a run of %ld steps in %.1f s\n", steps,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return store.RunFolder();
}

// The run folder of a run of `steps` steps, written once, in a process of
// its own: a child forked for `varnock-run report` starts with this
// process's resident pages, which count in its peak, so this process must
// not hold what writing a long run leaves in its heap.
fs::path RunOf(long steps)
{
    static std::map<long, fs::path> made;
    if (const auto found = made.find(steps); found != made.end())
        return found->second;
    const auto root = Work() / ("results-" + std::to_string(steps));
    const auto named = Work() / ("results-" + std::to_string(steps) + ".folder");
    std::fflush(stdout);
    const pid_t writer = ::fork();
    if (writer == 0)
    {
        int status = 1;
        try
        {
            std::ofstream(named) << WriteRun(root, steps).string();
            status = 0;
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "report_bench: %s\n", e.what());
        }
        std::fflush(stdout);
        ::_exit(status);
    }
    int status = 0;
    if (writer < 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("writing a run of " + std::to_string(steps) + " steps failed");
    std::ifstream in(named);
    std::string folder;
    std::getline(in, folder);
    return made[steps] = folder;
}

struct Rendered
{
    double seconds = 0;
    double peakMiB = 0;
    double megabytes = 0;
};

// `varnock-run report <folder>` in a process of its own.
Rendered Render(const fs::path& folder)
{
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const auto program = runtime.string();
        ::execl(program.c_str(), program.c_str(), "report", folder.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("varnock-run report " + folder.string() + " failed");
    Rendered rendered;
    rendered.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rendered.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
    rendered.megabytes = static_cast<double>(fs::file_size(folder / "report.html")) / 1e6;
    return rendered;
}

std::map<long, std::vector<Rendered>> figures;

void Report(benchmark::State& state)
{
    const long steps = state.range(0);
    fs::path folder;
    try
    {
        folder = RunOf(steps);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state)
    {
        try
        {
            const auto rendered = Render(folder);
            figures[steps].push_back(rendered);
            state.SetIterationTime(rendered.seconds);
            state.counters["peak_MiB"] = rendered.peakMiB;
            state.counters["html_MB"] = rendered.megabytes;
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            return;
        }
    }
}

double MedianOf(long steps, double Rendered::*field)
{
    std::vector<double> values;
    for (const auto& r : figures[steps])
        values.push_back(r.*field);
    return Tollmark::Varnock::Bench::Median(values);
}

} // namespace

constexpr long kBaseSteps = 100;

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind("--runtime=", 0) != 0)
        {
            std::fprintf(stderr,
                         "report_bench: bad argument '%s' (--runtime=PATH, or the "
                         "benchmark library's)\n",
                         argv[i]);
            return 2;
        }
        runtime = argument.substr(10);
    }
    for (const long steps : {kBaseSteps, 10'000L, 100'000L, 1'000'000L})
        benchmark::RegisterBenchmark("Report", Report)
            ->Arg(steps)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Work(), ignored);
    if (figures[kBaseSteps].empty())
        return 1;
    const double base = MedianOf(kBaseSteps, &Rendered::peakMiB);
    std::printf("\nvarnock-run report, medians of %zu run(s); base: %.1f MiB peak for %ld steps\n",
                figures[kBaseSteps].size(), base, kBaseSteps);
    for (const long steps : {10'000L, 100'000L, 1'000'000L})
    {
        if (figures[steps].empty())
            continue;
        const std::string name = steps == 10'000 ? "10^4" : steps == 100'000 ? "10^5" : "10^6";
        // A report of 10^5 steps is written in a few seconds.
        Tollmark::Varnock::Bench::PrintFigure("report of " + name + " steps, time",
                                              MedianOf(steps, &Rendered::seconds), "s",
                                              steps == 100'000 ? "< 5" : "none");
        Tollmark::Varnock::Bench::PrintFigure("report of " + name + " steps, peak above the base",
                                              MedianOf(steps, &Rendered::peakMiB) - base, "MiB",
                                              "< 64");
        Tollmark::Varnock::Bench::PrintFigure("report of " + name + " steps, report.html",
                                              MedianOf(steps, &Rendered::megabytes), "MB", "< 20");
        const double per10k = static_cast<double>(steps) / 1e4;
        Tollmark::Varnock::Bench::PrintFigure("report of " + name + " steps, time per 10^4 steps",
                                              MedianOf(steps, &Rendered::seconds) / per10k, "s",
                                              "none");
        Tollmark::Varnock::Bench::PrintFigure(
            "report of " + name + " steps, report.html per 10^4 steps",
            MedianOf(steps, &Rendered::megabytes) / per10k, "MB", "none");
    }
    return 0;
}
