// The runtime's memory against the size of the plan: a procedure of 10^3 and
// one of 10^6 steps (a repeat around a loop), read, checked and walked step
// by step as a run does (each call made and its record built), each in a
// process of its own whose peak resident size is the figure. For
// comparison, the same procedures unrolled into a list of every step first,
// as the runtime used to hold them.
#include "bench/support/Summary.h"
#include "common/platform/Platform.h"
#include "runtime/BlockLibraries.h"
#include "runtime/procedure/Procedure.h"
#include "runtime/procedure/RecordBuilder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace
{

using namespace Tollmark::Varnock::Runtime;
namespace Platform = Tollmark::Varnock::Common::Platform;

const std::filesystem::path kBin = VARNOCK_BIN_DIR;

const BlockCatalogue& Catalogue()
{
    static const BlockCatalogue kCatalogue = BlockLibraries::ReadLibrary(
        kBin / ("B_DeviceTMAnalyzer" + std::string(Platform::SharedLibrarySuffix())));
    return kCatalogue;
}

// repetitions x 10 frequencies x 2 calls = the steps.
std::filesystem::path WriteProcedure(const std::filesystem::path& folder, long steps)
{
    const auto path = folder / ("plan-" + std::to_string(steps) + ".yaml");
    std::ofstream(path) << "blocks:\n  - { name: Analyzer, emulation: true }\n"
                           "paths:\n  DUT: { loss: 1.5 }\n"
                           "steps:\n"
                           "  - repeat: "
                        << steps / 20
                        << "\n    steps:\n"
                           "      - loop: { F: [1920, 1930, 1940, 1950, 1960, 1970, 1980, "
                           "1990, 2000, 2010] }\n"
                           "        steps:\n"
                           "          - Analyzer.CheckOption: { OptionName: K18 }\n"
                           "          - Analyzer.SetOutputLoss: { OutputPath: DUT, Frequency: "
                           "\"${F}\" }\n";
    return path;
}

// In a child: reads and walks the procedure; the parent gets its peak RSS (KiB).
long PeakKib(const std::filesystem::path& file, bool unrolled)
{
    Catalogue(); // loaded before the fork: both sides start from the same state
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const auto procedure = LoadProcedure(
            file, [](const std::string&) -> const BlockCatalogue& { return Catalogue(); });
        std::size_t bytes = 0;
        const auto run = [&bytes](const PlannedStep& step)
        {
            const auto& call = std::get<PlannedCall>(step);
            bytes += BuildRecord(Catalogue().Function(call.function)->parameters, call.parameters,
                                 call.context)
                         .size();
            return true;
        };
        if (unrolled)
            for (const auto& step : procedure.plan.Unroll())
                run(step);
        else
            procedure.plan.ForEach(run);
        ::_exit(bytes > 0 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the walk failed in its process");
    return usage.ru_maxrss;
}

std::filesystem::path Folder()
{
    static const auto kFolder = []
    {
        auto path = std::filesystem::temp_directory_path() /
                    ("varnock-plan-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return kFolder;
}

std::map<std::string, std::vector<double>> peaks; // benchmark name → KiB per run

template <long Steps, bool Unrolled> void Peak(benchmark::State& state)
{
    const auto file = WriteProcedure(Folder(), Steps);
    for (auto _ : state)
    {
        const auto kib = PeakKib(file, Unrolled);
        peaks[std::string(Unrolled ? "unrolled/" : "walked/") + (Steps == 1'000 ? "1e3" : "1e6")]
            .push_back(static_cast<double>(kib));
        state.counters["peak_MiB"] = static_cast<double>(kib) / 1024;
    }
}

double MedianMiB(const std::string& name)
{
    return Tollmark::Varnock::Bench::Median(peaks[name]) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Tollmark::Varnock::Bench::RegisterInterleaved(
        3,
        {{"walked/1e3", Peak<1'000, false>},
         {"walked/1e6", Peak<1'000'000, false>},
         {"unrolled/1e3", Peak<1'000, true>},
         {"unrolled/1e6", Peak<1'000'000, true>}},
        [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond); });
    Tollmark::Varnock::Bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    const double walked = MedianMiB("walked/1e6") - MedianMiB("walked/1e3");
    const double unrolled = MedianMiB("unrolled/1e6") - MedianMiB("unrolled/1e3");
    Tollmark::Varnock::Bench::PrintFigure("runtime plan memory, 10^6 steps minus 10^3 steps",
                                          walked, "MiB", "< 1");
    Tollmark::Varnock::Bench::PrintFigure("the same, plan unrolled as before (for comparison)",
                                          unrolled, "MiB", "none");
    Tollmark::Varnock::Bench::PrintFigure("peak RSS walking 10^6 steps", MedianMiB("walked/1e6"),
                                          "MiB", "none");
    Tollmark::Varnock::Bench::PrintFigure("reading, checking and walking 10^6 steps",
                                          collector.MedianTime("walked/1e6") / 1000, "s", "none");
    return 0;
}
