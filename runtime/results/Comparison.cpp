// Two runs' results side by side: matching, rounded differences, filters,
// the summary of verdict changes and what tells the procedures apart.
#include "runtime/results/Comparison.h"

#include "runtime/results/StepName.h"
#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// The decimals a number text is written with: "-3.5000" 4, "12" 0,
// "1.5e-3" 4, "2e3" 0.
int DecimalsOf(const std::string& text)
{
    const auto exponentAt = text.find_first_of("eE");
    // Without an exponent the position is npos, and substr then takes the whole text.
    const auto mantissa = text.substr(0, exponentAt);
    int decimals = 0;
    if (const auto point = mantissa.find('.'); point != std::string::npos)
        for (std::size_t i = point + 1;
             i < mantissa.size() && std::isdigit(static_cast<unsigned char>(mantissa[i])); ++i)
            ++decimals;
    // A negative exponent adds decimals and a positive one removes them: "1.5e-3" gives 1 + 3 = 4,
    // "2e3" gives 0 - 3 = -3, which the clamp raises to 0.
    if (exponentAt != std::string::npos)
        decimals -= std::atoi(text.c_str() + exponentAt + 1);
    // The lower bound matters because printf treats a negative precision as if none were given and
    // would print six decimals.
    return std::clamp(decimals, 0, 15);
}

using RowKey = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, std::string,
                          std::string, std::string, std::int64_t>;

// Lookups for one run while its results are added. The step pointers refer to the caller's vector,
// which must outlive them; occurrences counts under keys whose last field is 0.
struct Side
{
    std::map<std::int64_t, const ArchivedStep*> steps;
    std::map<RowKey, std::int64_t> occurrences;
};

std::string FunctionOf(const ArchivedResult& r, const ArchivedStep* step)
{
    if (step && !step->function.empty())
        return step->function;
    // Without a step's function the tag up to its first '#' serves; a tag without '#' is taken
    // whole.
    return r.resultTag.substr(0, r.resultTag.find('#'));
}

} // namespace

// Reads the difference text that CompareResults sets, so a row built elsewhere needs it filled
// first. A row of one run only counts as changed.
bool ComparedRow::ValueChanged() const
{
    if (!a || !b)
        return true;
    if (difference == "0" || difference == "same")
        return false;
    return true;
}

bool ComparedRow::VerdictChanged() const
{
    // A missing side counts as an empty verdict, so a one-sided row without a verdict has a
    // changed value but no changed verdict.
    return (a ? a->verdict : "") != (b ? b->verdict : "");
}

std::string RoundedDifference(const std::string& a, const std::string& b)
{
    const auto x = ParseNumber(a);
    const auto y = ParseNumber(b);
    if (!x || !y)
        return a == b ? "same" : "differs";
    // NaN never equals itself, so two NaN readings must be caught before the subtraction.
    if (std::isnan(*x) && std::isnan(*y))
        return "same";
    const double difference = *y - *x;
    // Two equal infinities subtract to NaN, yet they are the same value and give "0".
    if (!std::isfinite(difference))
        return *x == *y ? "0" : FormatNumber(difference);
    const int decimals = std::max(DecimalsOf(a), DecimalsOf(b));
    // The largest double has 309 digits before the point; with sign, point and 15 decimals that is
    // 326 characters, which fits.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, difference);
    // Turns "0.00" and "-0.00" alike into the plain "0" that ValueChanged looks for.
    if (std::strtod(text, nullptr) == 0)
        return "0";
    return text;
}

std::vector<ComparedRow> CompareResults(const std::vector<ArchivedStep>& stepsA,
                                        const std::vector<ArchivedResult>& resultsA,
                                        const std::vector<ArchivedStep>& stepsB,
                                        const std::vector<ArchivedResult>& resultsB)
{
    const auto repeated = [](const std::vector<ArchivedStep>& steps)
    {
        return std::any_of(steps.begin(), steps.end(),
                           [](const ArchivedStep& s) { return s.repetition > 1; });
    };
    // Taken over both runs, so that step names follow one form whichever run a row comes from.
    const bool anyRepeated = repeated(stepsA) || repeated(stepsB);
    std::vector<ComparedRow> rows;
    // Holds indexes, not pointers, because rows reallocates as it grows.
    std::map<RowKey, std::size_t> rowOf;
    std::map<RowKey, std::int64_t> occurrencesOf; // the most of one key in either run
    const auto add = [&](const std::vector<ArchivedStep>& steps,
                         const std::vector<ArchivedResult>& results, bool first)
    {
        // Fresh for each run, so B's first reading of a name is occurrence 1 again and meets A's
        // first.
        Side side;
        for (const auto& s : steps)
            side.steps[s.id] = &s;
        for (const auto& r : results)
        {
            RowKey base{r.block,      r.repetition, r.testStepId, r.loopNumber,
                        r.loopValues, r.kind,       r.name,       0};
            // If A logged a name three times and B twice, occurrences 1 and 2 pair up and the
            // third stays a row of A only.
            const auto occurrence = ++side.occurrences[base];
            auto key = base;
            std::get<7>(key) = occurrence;
            auto& most = occurrencesOf[base];
            most = std::max(most, occurrence);
            auto [at, added] = rowOf.try_emplace(key, rows.size());
            if (added)
            {
                // The step's details come from the run that created the row, which is A whenever A
                // has the result.
                const auto found = side.steps.find(r.stepId);
                const ArchivedStep* step = found == side.steps.end() ? nullptr : found->second;
                ComparedRow row;
                row.name = r.name;
                row.unit = r.unit;
                row.kind = r.kind;
                row.block = r.block;
                row.function = FunctionOf(r, step);
                row.label = step ? step->label : "";
                row.testStepId = r.testStepId;
                row.loopNumber = r.loopNumber;
                row.repetition = r.repetition;
                row.occurrence = occurrence;
                row.loopValues = r.loopValues;
                if (step)
                    row.where = StepName(step->description, r.testStepId, step->label, r.loopNumber,
                                         r.repetition, anyRepeated);
                else // a limit of the whole run that saw no value
                    row.where = r.block.empty() ? "no step" : r.block;
                rows.push_back(std::move(row));
            }
            (first ? rows[at->second].a : rows[at->second].b) = r;
        }
    };
    add(stepsA, resultsA, true);
    add(stepsB, resultsB, false);
    // Waits until both runs are in, since only then is the highest count known: a first occurrence
    // gets its suffix even if just B logged the name twice.
    for (auto& row : rows)
    {
        const RowKey base{row.block,      row.repetition, row.testStepId, row.loopNumber,
                          row.loopValues, row.kind,       row.name,       0};
        if (occurrencesOf[base] > 1)
            row.where += ", occurrence " + std::to_string(row.occurrence);
        row.difference = row.a && row.b ? RoundedDifference(row.a->value, row.b->value) : "-";
    }
    return rows;
}

bool KindSelected(const ComparedRow& row, const std::string& kind)
{
    if (kind.empty())
        return true;
    // Any text other than "timing" selects all the kinds that are not timing.
    return kind == "timing" ? row.kind == "timing" : row.kind != "timing";
}

std::vector<ComparedRow> FilterRows(const std::vector<ComparedRow>& rows,
                                    const ComparisonFilter& filter)
{
    // The conditions add up, and the rows that pass keep their order. With verdictChanges set,
    // onlyChanged removes nothing more.
    std::vector<ComparedRow> kept;
    for (const auto& row : rows)
        if (KindSelected(row, filter.kind) &&
            (!filter.onlyChanged || row.ValueChanged() || row.VerdictChanged()) &&
            (!filter.verdictChanges || row.VerdictChanged()))
            kept.push_back(row);
    return kept;
}

std::string ComparisonSummary(const std::vector<ComparedRow>& rows)
{
    std::size_t passToFail = 0, failToPass = 0, unchanged = 0, otherChanges = 0, onlyA = 0,
                onlyB = 0;
    for (const auto& row : rows)
    {
        // One-sided rows are sorted out first, since the later branches read both a and b. A row
        // lands in exactly one counter; a change from no verdict to "pass" goes to otherChanges.
        if (!row.b)
            ++onlyA;
        else if (!row.a)
            ++onlyB;
        else if (!row.VerdictChanged())
            ++unchanged;
        else if (row.a->verdict == "pass" && row.b->verdict == "fail")
            ++passToFail;
        else if (row.a->verdict == "fail" && row.b->verdict == "pass")
            ++failToPass;
        else
            ++otherChanges;
    }
    auto text = std::to_string(passToFail) + " pass→fail, " + std::to_string(failToPass) +
                " fail→pass, " + std::to_string(unchanged) + " unchanged";
    if (otherChanges)
        text += ", " + std::to_string(otherChanges) + " other verdict change" +
                (otherChanges == 1 ? "" : "s");
    if (onlyA)
        text += ", " + std::to_string(onlyA) + " only in A";
    if (onlyB)
        text += ", " + std::to_string(onlyB) + " only in B";
    return text;
}

std::string ProcedureDifference(const ArchivedRun& a, const ArchivedRun& b)
{
    // Different names settle the matter before hashes or files are looked at.
    if (a.procedure != b.procedure)
        return "the runs are of different procedures: A \"" + a.procedure + "\", B \"" +
               b.procedure + "\"";
    // The file's content decides where both runs recorded it; a run of an
    // earlier version did not, and then only its file's name can tell.
    if (!a.procedureSha256.empty() && !b.procedureSha256.empty())
    {
        // Equal content means one procedure, even when the two files have different names.
        if (a.procedureSha256 == b.procedureSha256)
            return "";
        const auto shortHash = [](const std::string& hash) { return hash.substr(0, 12); };
        return "the procedure file changed between the runs: SHA-256 A " +
               shortHash(a.procedureSha256) + ", B " + shortHash(b.procedureSha256) +
               (a.file == b.file ? " (" + a.file + ")" : " (A " + a.file + ", B " + b.file + ")");
    }
    if (a.file != b.file)
        return "the runs are of procedure files of one name: A " + a.file + ", B " + b.file;
    // With a hash missing, this says only that name and file agree, not that the content does.
    return "";
}

} // namespace Tollmark::Varnock::Runtime
