// The comparison of two runs' results, as compare prints and pages it.
#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// One result of two runs side by side: matched by block, repetition,
// test-step id, loop number and values, kind, name and occurrence (the n-th
// time the step logged that name: DPD updates, repeated reads).
struct ComparedRow
{
    std::string name, unit, kind;
    // "Analyzer.ReadPxdB (Frequency=1950), test step 11 after_dpd, loop 2" and
    // ", occurrence 3" when the step logged the name more than once.
    std::string where;
    std::string block, function, label;
    std::int64_t testStepId = 0, loopNumber = 0, repetition = 0, occurrence = 1;
    std::string loopValues;
    std::optional<ArchivedResult> a, b;
    std::string difference; // B - A at the operands' decimals, "same", "differs" or "-"

    bool ValueChanged() const;
    bool VerdictChanged() const;
};

// The rows of both runs, in the order of A's results, then the ones only B has.
std::vector<ComparedRow> CompareResults(const std::vector<ArchivedStep>& stepsA,
                                        const std::vector<ArchivedResult>& resultsA,
                                        const std::vector<ArchivedStep>& stepsB,
                                        const std::vector<ArchivedResult>& resultsB);

// B - A of two value texts, rounded to the more decimals of the two
// ("-3.5000", "-3.5337" give "-0.0337"); "0" when equal, "same" or
// "differs" for texts that are not both numbers.
std::string RoundedDifference(const std::string& a, const std::string& b);

struct ComparisonFilter
{
    std::string kind;         // "result" (judged reply fields too), "timing", or "" for all
    bool onlyChanged = false; // a value or a verdict differs, or one run lacks the row
    bool verdictChanges = false;
};

bool KindSelected(const ComparedRow& row, const std::string& kind);
std::vector<ComparedRow> FilterRows(const std::vector<ComparedRow>& rows,
                                    const ComparisonFilter& filter);

// "6 pass→fail, 0 fail→pass, 212 unchanged" (unchanged: the same verdict in
// both runs), then the other verdict changes and the rows of one run only
// when there are any.
std::string ComparisonSummary(const std::vector<ComparedRow>& rows);

// What tells two runs apart as procedures ("" when they are of one): the
// procedure's name, else the SHA-256 of its file's content where both runs
// recorded one, else the file's name.
std::string ProcedureDifference(const ArchivedRun& a, const ArchivedRun& b);

} // namespace Tollmark::Varnock::Runtime
