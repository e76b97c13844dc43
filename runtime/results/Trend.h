#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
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

// Runs whose procedure name (or recorded file) is `procedure`; throws when
// the database holds none.
Trend ReadTrend(RunArchive& archive, const std::string& procedure, const TrendFilter& filter);

// Whether `text` matches `pattern`: * any text, ? one character, else itself.
bool MatchesPattern(const std::string& pattern, const std::string& text);

} // namespace Tollmark::Varnock::Runtime
