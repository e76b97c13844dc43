// Reading a trend: runs of one procedure, their results matched by name, function and label.
#include "runtime/results/Trend.h"

#include "runtime/results/Comparison.h"

#include <map>
#include <stdexcept>
#include <tuple>

namespace Tollmark::Varnock::Runtime
{

// Builds a trend by filtering the runs, then giving each result a key that is the same in every
// run and appending it to the entry for that key. The same wildcard matcher serves both filters:
// on a mismatch it returns to the last * and lets it take one more character, so earlier stars
// need no retry. Entries refer to runs by index, so the run list must be complete before results
// are read.
bool MatchesPattern(const std::string& pattern, const std::string& text)
{
    // Iterative match with one backtrack point: the last * seen.
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t]))
        {
            ++p;
            ++t;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            resume = t;
        }
        else if (star != std::string::npos)
        {
            p = star + 1;
            t = ++resume;
        }
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string TrendResult::Title() const
{
    // Repetition and occurrence appear only above 1, so a plain result reads "EVM (Analyze)".
    std::string where = function.empty() ? "-" : function;
    if (!label.empty())
        where += " " + label;
    if (!loopValues.empty())
        where += ", " + loopValues;
    if (repetition > 1)
        where += ", repetition " + std::to_string(repetition);
    if (occurrence > 1)
        where += ", occurrence " + std::to_string(occurrence);
    return name + " (" + where + ")";
}

Trend ReadTrend(const TrendSource& source, const std::string& procedure, const TrendFilter& filter)
{
    Trend trend;
    bool any = false;
    for (auto& run : source.runs())
    {
        if (run.procedure != procedure && run.file != procedure)
            continue;
        // Set before the device filter: a filter that excludes every run gives an empty trend,
        // while an unknown procedure throws.
        any = true;
        if (!filter.dut.empty() && !MatchesPattern(filter.dut, run.dut))
            continue;
        // Must precede the push of this run, since back() is still the run kept before it. Both
        // lists thus share indexes, and a run the filter skipped is not compared.
        trend.procedureChanges.push_back(
            trend.runs.empty() ? "" : ProcedureDifference(trend.runs.back(), run));
        trend.runs.push_back(std::move(run));
    }
    if (!any)
        throw std::runtime_error("no run of procedure \"" + procedure + "\"");

    using Key =
        std::tuple<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>;
    // Holds positions in trend.results, not pointers, because that vector may move its elements as
    // it grows.
    std::map<Key, std::size_t> resultOf;
    for (std::size_t i = 0; i < trend.runs.size(); ++i)
    {
        std::map<std::int64_t, ArchivedStep> steps;
        for (auto& step : source.steps(trend.runs[i].id))
            steps[step.id] = std::move(step);
        // Starts anew for each run, so the first of several like results in one run matches the
        // first in the next.
        std::map<Key, std::int64_t> occurrences;
        for (auto& r : source.results(trend.runs[i].id))
        {
            if (r.kind == "timing" ||
                (!filter.result.empty() && !MatchesPattern(filter.result, r.name)))
                continue;
            const auto step = steps.find(r.stepId);
            std::string function = step != steps.end() ? step->second.function : "";
            // A tag such as "Analyze#2" gives "Analyze"; one without # is used whole.
            if (function.empty()) // a run of an older version, or a limit of no step
                function = r.resultTag.substr(0, r.resultTag.find('#'));
            const std::string label = step != steps.end() ? step->second.label : "";
            // The last part stays 0 while counting, so that like results share one counter. It
            // then becomes the occurrence: two equal results in a run get 1 and 2 and form two
            // separate trends.
            Key key{r.name, function, label, r.loopValues, r.repetition, 0};
            std::get<5>(key) = ++occurrences[key];
            auto [at, added] = resultOf.try_emplace(key, trend.results.size());
            if (added)
                trend.results.push_back({r.name,
                                         function,
                                         label,
                                         r.unit,
                                         r.loopValues,
                                         r.repetition,
                                         std::get<5>(key),
                                         {}});
            auto& result = trend.results[at->second];
            // The unit comes from the first entry that has one.
            if (result.unit.empty())
                result.unit = r.unit;
            // Moves the result away, so the key and the new trend entry have to be built from it
            // earlier.
            result.entries.push_back({i, std::move(r)});
        }
    }
    return trend;
}

} // namespace Tollmark::Varnock::Runtime
