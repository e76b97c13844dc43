// Resident memory of varnock-run, VarnockBlockSurrogate and analyzer-sim over
// a long run of light steps (PrintIdentity against the simulated analyzer: two
// queries through the runtime, the link, the host, the block and VISA, a
// console and an execution-log line; or, with --step=SaveTrace, the AM/AM and
// AM/PM traces of one acquisition logged in every step), read from
// /proc once a warm-up of steps has passed and again when the last step
// starts: the growth between the two samples is what the steps leave behind
// in each process. The steps per second between the two samples come with it.
// A sample after 10^3 steps as well tells what a long run needs beyond the
// memory of a short procedure.
//
// Each benchmark run is one run of varnock-run (Iterations(1)); with
// --benchmark_repetitions=N it runs N times and the summary gives the medians.
// There is no A and B to interleave: the figures are plain amounts.

#include "bench/support/Summary.h"
#include "toolkit/platform/ChildProcess.h"
#include "toolkit/platform/ProcessTable.h"
#include "toolkit/platform/RuntimeSignals.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;
namespace Platform = Tollmark::Varnock::Toolkit::Platform;
using Platform::ResidentMemory;

const fs::path kBin = VARNOCK_BIN_DIR;

constexpr const char* kUsage =
    "soak_bench [--warm-up-steps=N] [--steps=N] [--step=NAME] [benchmark options]\n"
    "  Runs varnock-run on N light steps (PrintIdentity against analyzer-sim) and\n"
    "  reports how much the resident memory of varnock-run, VarnockBlockSurrogate\n"
    "  and analyzer-sim grows from the end of the warm-up (and from the 1000th\n"
    "  step) to the last step.\n"
    "  --warm-up-steps=N  steps before the first sample (default 10000)\n"
    "  --steps=N          light steps in all, more than the warm-up (default 1000000)\n"
    "  --step=NAME        the step repeated: PrintIdentity (default) or SaveTrace\n"
    "                     (after one acquisition; each step logs a trace of 12 KB)\n"
    "  One run of varnock-run per repetition (--benchmark_repetitions=N); the\n"
    "  summary lines give the medians over the repetitions.\n\n";

// The processes of the chain, by program name: the runtime and its children.
const std::vector<std::string> kProcesses = {"varnock-run", "VarnockBlockSurrogate",
                                             "analyzer-sim"};

// A step the soak repeats, with the steps it needs run once before it.
struct StepChoice
{
    const char* name;
    std::vector<const char*> setup; // after Init and before the first held query
    const char* step;
};
const StepChoice kStepChoices[] = {
    {"PrintIdentity", {}, "Analyzer.PrintIdentity"},
    {"SaveTrace",
     {"Analyzer.InitQ27",
      "Analyzer.Q27Settings: { OutputPath: DUT_OUT, TxStandard: LTE10M, "
      "Waveform: \"multistd_2/LTE_FDD_10M50RB\" }",
      "Analyzer.ExecuteQ27NoUpdate: { Frequency: 1950, OutputPath: DUT_OUT }"},
     "Analyzer.SaveTrace: { AMAM: true, AMPM: true }"},
};

struct Settings
{
    long warmUpSteps = 10'000;
    long steps = 1'000'000;
    const StepChoice* choice = &kStepChoices[0];
};
Settings settings;

struct Sample
{
    std::map<std::string, ResidentMemory> memory; // by program name
    double seconds = 0;                           // when the step started, by the runtime's clock
};

// What a short procedure runs: the memory a long run is measured against.
constexpr long kShortRunSteps = 1000;

// The light steps done at each sample, in order: a short procedure's end
// (when the warm-up is longer), the end of the warm-up, a point between
// (geometric middle), and all; the middle one tells a cache that fills and
// stops from a growth that goes on with every step.
std::vector<long> SamplePoints()
{
    const auto middle = static_cast<long>(
        std::sqrt(static_cast<double>(settings.warmUpSteps) * static_cast<double>(settings.steps)));
    std::vector<long> points;
    if (kShortRunSteps < settings.warmUpSteps)
        points.push_back(kShortRunSteps);
    points.push_back(settings.warmUpSteps);
    if (middle > settings.warmUpSteps && middle < settings.steps)
        points.push_back(middle);
    points.push_back(settings.steps);
    return points;
}

// What each run measured, for the medians of the summary: by process, by
// sample point, one value per run.
struct Figures
{
    std::map<std::string, std::vector<std::vector<double>>> resident, peak;
    std::vector<double> stepsPerSecond;
};
Figures figures;
bool anyRunFailed = false;

// Ctrl-C (or SIGTERM) reaches this process only: varnock-run has a process
// group of its own. It is passed on, so the run ends in order and its
// folder of logs is removed; a second one kills it.
std::atomic<bool> interrupted{false};
std::mutex runnerMutex;
ChildProcess* runner = nullptr;

void OnInterrupt(int count)
{
    interrupted = true;
    std::lock_guard lock(runnerMutex);
    if (runner)
        count == 1 ? runner->Terminate() : runner->Kill();
}

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        auto pattern = (fs::temp_directory_path() / "varnock-soak-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The closing step marks the moment every light step has ended, and the
// simulator holds its answer back long enough to sample the chain then: the
// progress lines reach this process a little after the runtime writes them.
// The same held query runs once before the light steps as well, so that the
// memory its holding takes is in every sample, not only in the last.
constexpr const char* kHeldQuery = "*ESR?";
constexpr const char* kHold = "1500ms";
// Init, the choice's setup and the first held query.
long StepsBeforeLightOnes()
{
    return 2 + static_cast<long>(settings.choice->setup.size());
}

fs::path WriteProcedure(const fs::path& folder)
{
    const std::string heldStep =
        std::string("  - Analyzer.SCPIQuery: { ScpiCmd: \"") + kHeldQuery + "\" }\n";
    const auto file = folder / "soak.yaml";
    std::ofstream out(file);
    out << "blocks:\n  - name: Analyzer\n"
           "simulator:\n  options: [Q27]\n  args: [--delay, \""
        << kHeldQuery << "=" << kHold
        << "\"]\n"
           "paths:\n  DUT_OUT: { loss: 3.5 }\n"
           "steps:\n"
           "  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, "
           "RefLevelOffset: 0 }\n";
    for (const char* step : settings.choice->setup)
        out << "  - " << step << "\n";
    out << heldStep << "  - repeat: " << settings.steps << "\n    steps:\n      - "
        << settings.choice->step << "\n"
        << heldStep;
    return file;
}

struct Progress
{
    long step = 0;      // 0: not a progress line
    double seconds = 0; // since the run started, by the runtime's clock
};

// A progress line "----- step i of n, t s: ...".
Progress ReadProgress(const std::string& line)
{
    static const std::string kProgress = "----- step ";
    Progress progress;
    if (line.rfind(kProgress, 0) != 0)
        return progress;
    char* end = nullptr;
    progress.step = std::strtol(line.c_str() + kProgress.size(), &end, 10);
    const auto comma = line.find(", ", static_cast<std::size_t>(end - line.c_str()));
    if (comma != std::string::npos)
        progress.seconds = std::strtod(line.c_str() + comma + 2, nullptr);
    return progress;
}

// The memory of varnock-run and of its children of the chain; throws when
// one of them cannot be found.
Sample TakeSample(int runnerPid)
{
    Sample sample;
    if (const auto memory = Platform::ResidentMemoryOf(runnerPid))
        sample.memory["varnock-run"] = *memory;
    for (const int child : Platform::ChildProcessIds(runnerPid))
        if (const auto memory = Platform::ResidentMemoryOf(child))
            sample.memory[Platform::ProgramNameOf(child)] = *memory;
    for (const auto& process : kProcesses)
        if (!sample.memory.count(process))
        {
            std::string found;
            for (const auto& [name, memory] : sample.memory)
                found += " " + name;
            throw std::runtime_error("no running " + process + " found to sample (found:" + found +
                                     ")");
        }
    return sample;
}

struct RunOutcome
{
    std::map<long, Sample> samples; // by light steps done
    std::string problems;           // sampling faults and the runtime's error lines
};

RunOutcome RunOnce(const fs::path& work, int number)
{
    const auto procedure = WriteProcedure(work);
    const auto channels = work / "channels";
    fs::create_directories(channels);
    ::chmod(channels.c_str(), 0700);
    const auto results = work / ("results-" + std::to_string(number));

    // The progress line of the step after the k-th light one starts once k
    // light steps have ended.
    std::map<long, long> pointOfLine;
    for (const long point : SamplePoints())
        pointOfLine[point + StepsBeforeLightOnes() + 1] = point;
    RunOutcome outcome;
    std::mutex outcomeMutex;
    int runnerPid = -1;
    std::mutex pidMutex;
    std::unique_lock pidKnown(pidMutex); // the line handler waits for Start to return

    auto child = ChildProcess::Start(
        {(kBin / "varnock-run").string(), procedure.string(), "--results", results.string()},
        {{"VARNOCK_CHANNEL_DIR", channels.string()}},
        [&](ChildProcess::Stream, const std::string& line)
        {
            const Progress progress = ReadProgress(line);
            std::lock_guard lock(outcomeMutex);
            if (const auto point = pointOfLine.find(progress.step); point != pointOfLine.end())
            {
                std::lock_guard pid(pidMutex);
                try
                {
                    Sample sample = TakeSample(runnerPid);
                    sample.seconds = progress.seconds;
                    outcome.samples[point->second] = sample;
                }
                catch (const std::exception& e)
                {
                    outcome.problems +=
                        "after " + std::to_string(point->second) + " steps: " + e.what() + "\n";
                }
            }
            else if (progress.step == 0 && (line.find("ERROR") != std::string::npos ||
                                            line.find("step(s) passed") != std::string::npos))
                outcome.problems += line + "\n";
        });
    runnerPid = child->Pid();
    pidKnown.unlock();
    {
        std::lock_guard lock(runnerMutex);
        runner = child.get();
    }
    if (interrupted)
        child->Terminate();
    const int status = child->Wait();
    {
        std::lock_guard lock(runnerMutex);
        runner = nullptr;
    }
    std::error_code ignored;
    fs::remove_all(results, ignored); // a million steps leave hundreds of MB of logs
    if (status != 0)
        outcome.problems += "varnock-run ended with " + std::to_string(status) + "\n";
    return outcome;
}

void Soak(benchmark::State& state)
{
    static int runs = 0;
    const auto points = SamplePoints();
    for (auto _ : state)
    {
        if (interrupted)
        {
            state.SkipWithError("interrupted");
            return;
        }
        RunOutcome outcome;
        try
        {
            TemporaryFolder work;
            outcome = RunOnce(work.Path(), ++runs);
        }
        catch (const std::exception& e)
        {
            outcome.problems += std::string(e.what()) + "\n";
        }
        const auto& samples = outcome.samples;
        if (samples.size() != points.size() ||
            samples.at(points.back()).seconds <= samples.at(settings.warmUpSteps).seconds)
        {
            anyRunFailed = true;
            const std::string text = "the soak run failed:\n" + outcome.problems;
            state.SkipWithError(text.c_str());
            return;
        }
        const Sample& warm = samples.at(settings.warmUpSteps);
        const Sample& last = samples.at(points.back());
        const double seconds = last.seconds - warm.seconds;
        state.SetIterationTime(seconds);
        figures.stepsPerSecond.push_back(
            static_cast<double>(settings.steps - settings.warmUpSteps) / seconds);
        for (const auto& process : kProcesses)
        {
            auto& resident = figures.resident[process];
            auto& peak = figures.peak[process];
            resident.resize(points.size());
            peak.resize(points.size());
            for (std::size_t i = 0; i < points.size(); ++i)
            {
                const ResidentMemory& memory = samples.at(points[i]).memory.at(process);
                resident[i].push_back(memory.residentMiB);
                peak[i].push_back(memory.peakMiB);
            }
            state.counters[process + "_growth_MiB"] =
                last.memory.at(process).residentMiB - warm.memory.at(process).residentMiB;
        }
        state.counters["steps_per_s"] = figures.stepsPerSecond.back();
    }
}

void PrintHelp()
{
    std::fputs(kUsage, stdout);
    benchmark::PrintDefaultHelp();
}

// Reads --warm-up-steps and --steps from what the benchmark library left.
bool ReadSettings(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind("--step=", 0) == 0)
        {
            const auto name = argument.substr(7);
            settings.choice = nullptr;
            for (const auto& choice : kStepChoices)
                if (name == choice.name)
                    settings.choice = &choice;
            if (!settings.choice)
            {
                std::fprintf(stderr, "soak_bench: no step '%s' (PrintIdentity or SaveTrace)\n",
                             name.c_str());
                return false;
            }
            continue;
        }
        long* target = nullptr;
        std::string value;
        for (const auto& [name, field] :
             {std::pair{std::string("--warm-up-steps="), &settings.warmUpSteps},
              std::pair{std::string("--steps="), &settings.steps}})
            if (argument.rfind(name, 0) == 0)
            {
                target = field;
                value = argument.substr(name.size());
            }
        char* end = nullptr;
        const long number = target ? std::strtol(value.c_str(), &end, 10) : 0;
        if (!target || value.empty() || *end != '\0' || number < 1)
        {
            std::fprintf(stderr, "soak_bench: bad argument '%s' (see --help)\n", argv[i]);
            return false;
        }
        *target = number;
    }
    if (settings.steps <= settings.warmUpSteps)
    {
        std::fprintf(stderr, "soak_bench: --steps=%ld must be more than --warm-up-steps=%ld\n",
                     settings.steps, settings.warmUpSteps);
        return false;
    }
    return true;
}

void PrintSummary()
{
    using Tollmark::Varnock::Bench::Median;
    if (figures.stepsPerSecond.empty())
        return;
    const auto points = SamplePoints();
    const auto warm = static_cast<std::size_t>(
        std::find(points.begin(), points.end(), settings.warmUpSteps) - points.begin());
    std::printf("\nResident memory in MiB, VmRSS (peak VmHWM), after so many light steps;\n"
                "medians of %zu run(s)\n%-22s",
                figures.stepsPerSecond.size(), "process");
    for (const long point : points)
        std::printf(" %18ld", point);
    std::printf(" %10s\n", "growth");
    for (const auto& process : kProcesses)
    {
        std::printf("%-22s", process.c_str());
        for (std::size_t i = 0; i < points.size(); ++i)
            std::printf("  %7.2f (%7.2f)", Median(figures.resident[process][i]),
                        Median(figures.peak[process][i]));
        std::printf(" %10.2f\n", Median(figures.resident[process].back()) -
                                     Median(figures.resident[process][warm]));
    }
    std::printf("steps/s from %ld to %ld steps: %.0f\n\n", settings.warmUpSteps, points.back(),
                Median(figures.stepsPerSecond));

    const std::string steps = settings.choice->name;
    const auto span = [&](std::size_t from)
    {
        return " (" + std::to_string(points[from]) + " to " + std::to_string(points.back()) +
               " steps)";
    };
    // From the warm-up first (the goal's figure), then from a short procedure's end.
    std::vector<std::size_t> starts{warm};
    if (warm != 0)
        starts.push_back(0);
    for (const std::size_t from : starts)
        for (const auto& process : kProcesses)
        {
            const auto& resident = figures.resident[process];
            std::vector<double> growth;
            for (std::size_t run = 0; run < resident.back().size(); ++run)
                growth.push_back(resident.back()[run] - resident[from][run]);
            Tollmark::Varnock::Bench::PrintFigure("soak memory growth, " + steps + ", " + process +
                                                      span(from),
                                                  Median(growth), "MiB", "< 1");
        }
    Tollmark::Varnock::Bench::PrintFigure("soak " + steps + " steps" + span(warm),
                                          Median(figures.stepsPerSecond), "steps/s", "-");
}

} // namespace

int main(int argc, char** argv)
{
    Platform::WatchInterrupts(OnInterrupt); // before any thread starts
    benchmark::Initialize(&argc, argv, PrintHelp);
    if (!ReadSettings(argc, argv))
        return 2;
    benchmark::RegisterBenchmark((std::string("Soak/") + settings.choice->name).c_str(), Soak)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    if (interrupted)
        return 130;
    return anyRunFailed ? 1 : 0;
}
