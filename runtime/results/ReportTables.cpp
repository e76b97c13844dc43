// The report's folded tables: the results (RF results and judged replies;
// timings apart), the steps that logged no result with their reply fields,
// and the timings, per function and as logged.
#include "runtime/results/ReportParts.h"
#include "runtime/results/StepName.h"

#include <algorithm>
#include <map>

namespace Tollmark::Varnock::Runtime::ReportParts
{
namespace
{

// The functions the timings table shows at most (the rest in one row).
constexpr std::size_t kMaxTimedFunctions = 500;

// Shared by the results and the timing results. The twelve headings must stay in the order of the
// cells that RunTables::Add writes.
const char* const kResultHeadings =
    "<table class=\"results\"><tr><th>step</th><th>block</th><th>function</th>"
    "<th>repetition</th><th>loop</th><th>kind</th><th>name</th><th>value</th><th>unit</th>"
    "<th>low limit</th><th>high limit</th><th>verdict</th></tr>\n";

// Returns nothing for zero, so callers can append it without a check of their own.
std::string MoreNote(std::size_t more, const char* where)
{
    return more == 0
               ? ""
               : "<p class=\"note\">" + std::to_string(more) + " more are in " + where + ".</p>\n";
}

} // namespace

RunTables::RunTables() = default;

// Turns a result into its table row at once, so only the HTML is held and not the result. total
// counts all that came and shown those with a row: with a cap of 3, five results leave 5 and 3,
// and the note names 2 more.
void RunTables::Add(Rows& rows, const ArchivedResult& r)
{
    if (++rows.total > kMaxTableRows)
        return;
    ++rows.shown;
    rows.html +=
        RowHtml({StepIndex(r), E(r.block), E(FunctionOf(r)), Num(std::to_string(r.repetition)),
                 E(r.loopValues), E(r.kind), E(r.name), Num(E(r.value)), E(r.unit),
                 Num(Bound(r.low)), Num(Bound(r.high)), VerdictBadge(r.verdict)},
                RowClass(r.verdict));
}

// Files the result under timings or results and remembers its step. All results of a run must be
// taken before its steps, because TakeStep looks here to decide whether a step logged anything.
void RunTables::TakeResult(const ArchivedResult& r)
{
    Add(r.kind == "timing" ? timings_ : results_, r);
    // Results come in id order, a step's together: an id list, 8 bytes a step.
    if (withResults_.empty() || withResults_.back() != r.stepId)
    {
        // Only the last id is compared, so 4, 4, 7 is stored as 4, 7. An id that goes back, as in
        // 4, 7, 4, is stored again and clears the flag, which makes TakeStep put the list in
        // order.
        if (!withResults_.empty() && r.stepId < withResults_.back())
            sorted_ = false;
        withResults_.push_back(r.stepId);
    }
}

void RunTables::TakeStep(const ArchivedStep& s)
{
    // The binary search below needs ascending ids. Sorting must come before unique, which removes
    // only neighbouring duplicates; with the flag set again, later steps skip this work.
    if (!sorted_)
    {
        std::sort(withResults_.begin(), withResults_.end());
        withResults_.erase(std::unique(withResults_.begin(), withResults_.end()),
                           withResults_.end());
        sorted_ = true;
    }
    // The count rises only for steps without results, since the right side is not evaluated for
    // the others. It goes on past the cap while silent_ stops growing, and the difference feeds
    // the note. A step whose only results are timings is not silent.
    if (!std::binary_search(withResults_.begin(), withResults_.end(), s.id) &&
        ++silentCount_ <= kMaxTableRows)
        silent_.push_back(s);
    // A step without a usable start and finish adds nothing to the times, so a function's count
    // can be lower than the number of its steps.
    if (const auto seconds = SecondsBetween(s.started, s.finished))
    {
        auto name = s.block + "." + s.function;
        // Once 500 names have a row, a new name goes to the shared row while known names keep
        // their own. The shared row comes on top, so the map can hold 501 entries.
        if (byFunction_.size() >= kMaxTimedFunctions && !byFunction_.count(name))
            name = "(other functions)";
        auto& t = byFunction_[name];
        ++t.count;
        t.total += *seconds;
        t.longest = std::max(t.longest, *seconds);
    }
}

void RunTables::RenderResults(HtmlOut& html) const
{
    html += "<h2 id=\"results\">Results</h2>\n";
    // Tests the total and not the rows shown. Timings are kept apart, so a run that logged nothing
    // but timings lands here as well.
    if (results_.total == 0)
    {
        html += "<p>No results (timings aside).</p>\n";
        return;
    }
    html += DetailsOpen("All " + std::to_string(results_.total) +
                            " results with their limits and verdicts",
                        "results-table");
    html += kResultHeadings;
    html += results_.html;
    html +=
        "</table>\n" + MoreNote(results_.total - results_.shown, "results.csv and the database");
    html += "</details>\n";
}

// Lists the steps that TakeStep found without results. The heading gives the full count, the table
// the steps that fitted under the cap.
void RunTables::RenderSilentSteps(HtmlOut& html, bool repeated) const
{
    html += "<h2 id=\"silent-steps\">Steps without results</h2>\n";
    if (silentCount_ == 0)
    {
        html += "<p>Every step logged results.</p>\n";
        return;
    }
    html +=
        DetailsOpen(std::to_string(silentCount_) + " steps logged no result: their reply fields",
                    "silent-steps-table", silentCount_ <= 50);
    html += "<table class=\"replies\"><tr><th>step</th><th>call</th><th>outcome</th>"
            "<th>reply fields</th></tr>\n";
    for (const auto& s : silent_)
        Row(html,
            {E(StepId(s.testStepId, s.label)),
             E(StepName(s.description, s.testStepId, s.label, s.loopNumber, s.repetition,
                        repeated)),
             E(s.outcome), "<code>" + E(s.reply) + "</code>"},
            s.outcome == "passed" ? "" : "r-error");
    // silentCount_ rises before a step is stored, so it is at least the size of silent_ and the
    // unsigned difference cannot wrap.
    html += "</table>\n" + MoreNote(silentCount_ - silent_.size(), "the database") + "</details>\n";
}

// Count, total, mean and longest duration of each block function's steps,
// then the timing results as logged.
void RunTables::RenderTimings(HtmlOut& html) const
{
    html += "<h2 id=\"timings\">Timings</h2>\n";
    // The number of functions is the number of rows, so all functions gathered under "(other
    // functions)" count as one.
    html += DetailsOpen("Step times per function and the timing results (" +
                            std::to_string(byFunction_.size()) + " functions, " +
                            std::to_string(timings_.total) + " timings)",
                        "timings-table");
    if (byFunction_.empty())
        html += "<p>No finished step.</p>\n";
    else
    {
        html += "<table class=\"step-times\"><tr><th>function</th><th>steps</th><th>total</th>"
                "<th>mean</th><th>longest</th></tr>\n";
        // An entry exists only after TakeStep counted a step in it, so the mean never divides by
        // zero. Steps of 2, 3 and 7 seconds show a total of 12, a mean of 4 and a longest of 7.
        for (const auto& [function, t] : byFunction_)
            Row(html,
                {E(function), Num(std::to_string(t.count)), Num(Seconds(t.total)),
                 Num(Seconds(t.total / static_cast<double>(t.count))), Num(Seconds(t.longest))});
        html += "</table>\n";
    }
    html += "<h3>Timing results</h3>\n";
    if (timings_.total == 0)
        html += "<p>No timing results.</p>\n";
    else
        html += kResultHeadings + timings_.html + "</table>\n" +
                MoreNote(timings_.total - timings_.shown, "results.csv and the database");
    html += "<p class=\"note\">Timings are listed, not plotted (<code>varnock-run report "
            "--plot-timings</code> plots them).</p>\n</details>\n";
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
