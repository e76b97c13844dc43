// One procedure's results across its runs, matched from run to run.
#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The results of one procedure across its runs in a database: each result
// matched from run to run by its name, function and label (not by its
// test-step id, which moves when steps are added), its loop values and
// repetition, and its occurrence among the results of that match in a run.
// Timings are left out.
struct TrendFilter
{
    std::string result; // a name or a pattern with * and ?; "" for all
    std::string dut;    // a pattern with * and ?; "" for all runs
};

struct TrendEntry
{
    std::size_t run = 0; // into Trend::runs
    ArchivedResult result;
};

struct TrendResult
{
    std::string name, function, label, unit, loopValues;
    std::int64_t repetition = 0, occurrence = 1;
    std::vector<TrendEntry> entries; // in the order of the runs

    // "EVM (Analyze after_dpd, Frequency=1920, repetition 2)".
    std::string Title() const;
};

struct Trend
{
    std::vector<ArchivedRun> runs; // oldest first
    // What changed in the procedure since the run before ("" when nothing).
    std::vector<std::string> procedureChanges;
    std::vector<TrendResult> results; // in the order they first appear
};

// Where a trend's runs come from: a station's database or a results server.
struct TrendSource
{
    std::function<std::vector<ArchivedRun>()> runs; // oldest first
    std::function<std::vector<ArchivedStep>(std::int64_t run)> steps;
    std::function<std::vector<ArchivedResult>(std::int64_t run)> results;
};

// Runs whose procedure name (or recorded file) is `procedure`; throws when
// the source holds none.
Trend ReadTrend(const TrendSource& source, const std::string& procedure, const TrendFilter& filter);

// The same from a RunArchive or a ServerArchive.
template <typename Archive>
Trend ReadTrend(Archive& archive, const std::string& procedure, const TrendFilter& filter)
{
    return ReadTrend(TrendSource{[&] { return archive.Runs(); },
                                 [&](std::int64_t run) { return archive.Steps(run); },
                                 [&](std::int64_t run) { return archive.Results(run); }},
                     procedure, filter);
}

// Whether `text` matches `pattern`: * any text, ? one character, else itself.
bool MatchesPattern(const std::string& pattern, const std::string& text);

} // namespace Tollmark::Varnock::Runtime
