#pragma once

// The closing lines of every benchmark program: one line per project figure,
// in a form that bench/run collects into one table.
//   ratio: <figure> = <value> [<min> .. <max>, N rounds] (goal <goal>)
//   figure: <figure> = <value> <unit> (goal <goal>)
// A ratio is always the median of per-round ratios: each round's A against
// the B measured beside it in the same round, never medians of A and of B
// taken apart (rounds on a shared machine flip between fast and slow, and a
// ratio of separate medians can land where no round was).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Bench
{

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

// The ratios of the rounds: the median, the lowest and the highest.
struct RoundRatios
{
    std::vector<double> rounds;
    double median = 0, min = 0, max = 0;
    bool Measured() const { return !rounds.empty(); }
};

// a[i] / b[i] for every round i both measured (a value of 0 or less is a
// round that failed and is left out).
inline RoundRatios RatiosOfRounds(const std::vector<double>& a, const std::vector<double>& b)
{
    RoundRatios ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] > 0 && b[i] > 0)
            ratios.rounds.push_back(a[i] / b[i]);
    if (ratios.rounds.empty())
        return ratios;
    ratios.median = Median(ratios.rounds);
    ratios.min = *std::min_element(ratios.rounds.begin(), ratios.rounds.end());
    ratios.max = *std::max_element(ratios.rounds.begin(), ratios.rounds.end());
    return ratios;
}

// The median of the round ratios, their range beside it.
inline void PrintRatio(const std::string& figure, const RoundRatios& ratios,
                       const std::string& goal)
{
    if (!ratios.Measured())
    {
        std::printf("ratio: %s: not measured\n", figure.c_str());
        std::fflush(stdout);
        return;
    }
    std::printf("ratio: %s = %.3f [%.3f .. %.3f, %zu rounds] (goal %s)\n", figure.c_str(),
                ratios.median, ratios.min, ratios.max, ratios.rounds.size(), goal.c_str());
    std::fflush(stdout);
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
            if (run.run_type == Run::RT_Aggregate)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // A failed run keeps its place (as 0), so that round i of A
            // still meets round i of B.
            if (run.error_occurred)
            {
                rates_[name].push_back(0);
                times_[name].push_back(0);
                continue;
            }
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
    // Every run of that name in the order run: its rate, its real time.
    std::vector<double> Rates(const std::string& name) const { return Of(rates_, name); }
    std::vector<double> Times(const std::string& name) const { return Of(times_, name); }
    // Round by round, runs registered A, B, A, B ...: A's times against B's
    // (how many times as long A takes), or A's rates against B's.
    RoundRatios TimeRatios(const std::string& a, const std::string& b) const
    {
        return RatiosOfRounds(Times(a), Times(b));
    }
    RoundRatios RateRatios(const std::string& a, const std::string& b) const
    {
        return RatiosOfRounds(Rates(a), Rates(b));
    }

private:
    static std::vector<double> Of(const std::map<std::string, std::vector<double>>& table,
                                  const std::string& name)
    {
        const auto found = table.find(name);
        return found == table.end() ? std::vector<double>{} : found->second;
    }
    static double MedianOf(const std::map<std::string, std::vector<double>>& table,
                           const std::string& name)
    {
        std::vector<double> measured;
        if (const auto found = table.find(name); found != table.end())
            for (const double value : found->second)
                if (value > 0)
                    measured.push_back(value);
        return Median(measured);
    }

    std::map<std::string, std::vector<double>> rates_;
    std::map<std::string, std::vector<double>> times_;
};

} // namespace Tollmark::Varnock::Bench
