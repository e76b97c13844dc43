#pragma once

// The closing lines of every benchmark program: one line per project figure,
// in a form that bench/run collects into one table.
//   ratio: <figure> = <value> (goal <goal>)
//   figure: <figure> = <value> <unit> (goal <goal>)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace Varnock::Bench
{

inline void PrintRatio(const std::string& figure, double value, const std::string& goal)
{
    std::printf("ratio: %s = %.3f (goal %s)\n", figure.c_str(), value, goal.c_str());
    std::fflush(stdout);
}

inline void PrintFigure(const std::string& figure, double value, const std::string& unit,
                        const std::string& goal)
{
    std::printf("figure: %s = %.3f %s (goal %s)\n", figure.c_str(), value, unit.c_str(),
                goal.c_str());
    std::fflush(stdout);
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

using BenchmarkFunction = void (*)(benchmark::State&);

struct Contender
{
    const char* name;
    BenchmarkFunction run;
};

// Registers every contender once per round, taking turns (A, B, A, B ...),
// so that a load that comes and goes on a shared machine weighs on all of
// them; configure() sets each registration's options (arguments, time).
template <class Configure>
void RegisterInterleaved(int rounds, std::initializer_list<Contender> contenders,
                         Configure configure)
{
    for (int round = 0; round < rounds; ++round)
        for (const Contender& contender : contenders)
            configure(benchmark::RegisterBenchmark(contender.name, contender.run));
}

// Keeps, for every benchmark name, the figures of its single runs (never the
// mean/median/stddev rows that --benchmark_repetitions adds), so that rounds
// registered A, B, A, B ... give medians over interleaved measurements.
class RunCollector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate || run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const auto items = run.counters.find("items_per_second");
            const auto bytes = run.counters.find("bytes_per_second");
            if (items != run.counters.end())
                rates_[name].push_back(items->second);
            else if (bytes != run.counters.end())
                rates_[name].push_back(bytes->second);
            times_[name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median items or bytes per second of the runs of that name (0: none).
    double MedianRate(const std::string& name) const { return MedianOf(rates_, name); }
    // Median real time per iteration, in the benchmark's time unit.
    double MedianTime(const std::string& name) const { return MedianOf(times_, name); }

private:
    static double MedianOf(const std::map<std::string, std::vector<double>>& table,
                           const std::string& name)
    {
        const auto found = table.find(name);
        return found == table.end() ? 0 : Median(found->second);
    }

    std::map<std::string, std::vector<double>> rates_;
    std::map<std::string, std::vector<double>> times_;
};

} // namespace Varnock::Bench
