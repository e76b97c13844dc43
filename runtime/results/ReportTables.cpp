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

const char* const kResultHeadings =
    "<table class=\"results\"><tr><th>step</th><th>block</th><th>function</th>"
    "<th>repetition</th><th>loop</th><th>kind</th><th>name</th><th>value</th><th>unit</th>"
    "<th>low limit</th><th>high limit</th><th>verdict</th></tr>\n";

// The rows of one kind of result (timings, or all others), capped.
void ResultRows(HtmlOut& html, RunArchive& archive, std::int64_t runId, bool timings,
                std::size_t& shown, std::size_t& total)
{
    archive.EachResult(runId, RunArchive::ResultOrder::ById,
                       [&](const ArchivedResult& r)
                       {
                           if ((r.kind == "timing") != timings)
                               return true;
                           if (++total > kMaxTableRows)
                               return true;
                           if (shown++ == 0)
                               html += kResultHeadings;
                           Row(html,
                               {StepIndex(r), E(r.block), E(FunctionOf(r)),
                                Num(std::to_string(r.repetition)), E(r.loopValues), E(r.kind),
                                E(r.name), Num(E(r.value)), E(r.unit), Num(Bound(r.low)),
                                Num(Bound(r.high)), VerdictBadge(r.verdict)},
                               RowClass(r.verdict));
                           return true;
                       });
    if (shown > 0)
        html += "</table>\n";
    if (total > shown)
        html += "<p class=\"note\">" + std::to_string(total - shown) +
                " more are in results.csv and the database.</p>\n";
}

} // namespace

void RenderResultsTable(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    html += "<h2 id=\"results\">Results</h2>\n";
    std::string rows;
    const std::function<void(std::string_view)> keep = [&](std::string_view piece)
    { rows += piece; };
    HtmlOut table(keep);
    std::size_t shown = 0, total = 0;
    ResultRows(table, archive, runId, false, shown, total);
    table.Flush();
    if (total == 0)
    {
        html += "<p>No results (timings aside).</p>\n";
        return;
    }
    html += DetailsOpen("All " + std::to_string(total) + " results with their limits and verdicts",
                        "results-table");
    html += rows;
    html += "</details>\n";
}

void RenderSilentSteps(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    // The steps that have no row in the results: the ids of those that do are
    // held (8 bytes a step), then the steps are read one by one.
    html += "<h2 id=\"silent-steps\">Steps without results</h2>\n";
    const bool repeated = Repeated(archive, runId);
    std::vector<std::int64_t> withResults; // step ids, sorted
    archive.EachResult(runId, RunArchive::ResultOrder::ById,
                       [&](const ArchivedResult& r)
                       {
                           if (withResults.empty() || withResults.back() != r.stepId)
                               withResults.push_back(r.stepId);
                           return true;
                       });
    std::sort(withResults.begin(), withResults.end());
    withResults.erase(std::unique(withResults.begin(), withResults.end()), withResults.end());
    std::string rows;
    std::size_t silent = 0;
    archive.EachStep(runId,
                     [&](const ArchivedStep& s)
                     {
                         if (std::binary_search(withResults.begin(), withResults.end(), s.id))
                             return true;
                         if (++silent > kMaxTableRows)
                             return true;
                         rows += RowHtml({E(StepId(s.testStepId, s.label)),
                                          E(StepName(s.description, s.testStepId, s.label,
                                                     s.loopNumber, s.repetition, repeated)),
                                          E(s.outcome), "<code>" + E(s.reply) + "</code>"},
                                         s.outcome == "passed" ? "" : "r-error");
                         return true;
                     });
    if (silent == 0)
    {
        html += "<p>Every step logged results.</p>\n";
        return;
    }
    html += DetailsOpen(std::to_string(silent) + " steps logged no result: their reply fields",
                        "silent-steps-table", silent <= 50);
    html += "<table class=\"replies\"><tr><th>step</th><th>call</th><th>outcome</th>"
            "<th>reply fields</th></tr>\n" +
            rows + "</table>\n";
    if (silent > kMaxTableRows)
        html += "<p class=\"note\">" + std::to_string(silent - kMaxTableRows) +
                " more are in the database.</p>\n";
    html += "</details>\n";
}

// Count, total, mean and longest duration of each block function's steps,
// then the timing results as logged.
void RenderTimings(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    html += "<h2 id=\"timings\">Timings</h2>\n";
    struct Timing
    {
        std::size_t count = 0;
        double total = 0, longest = 0;
    };
    std::map<std::string, Timing> byFunction;
    const std::string others = "(other functions)";
    archive.EachStep(runId,
                     [&](const ArchivedStep& s)
                     {
                         if (const auto seconds = SecondsBetween(s.started, s.finished))
                         {
                             auto name = s.block + "." + s.function;
                             if (byFunction.size() >= kMaxTimedFunctions && !byFunction.count(name))
                                 name = others;
                             auto& t = byFunction[name];
                             ++t.count;
                             t.total += *seconds;
                             t.longest = std::max(t.longest, *seconds);
                         }
                         return true;
                     });
    html += DetailsOpen("Step times per function and the timing results (" +
                            std::to_string(byFunction.size()) + " functions)",
                        "timings-table");
    if (byFunction.empty())
        html += "<p>No finished step.</p>\n";
    else
    {
        html += "<table class=\"step-times\"><tr><th>function</th><th>steps</th><th>total</th>"
                "<th>mean</th><th>longest</th></tr>\n";
        for (const auto& [function, t] : byFunction)
            Row(html,
                {E(function), Num(std::to_string(t.count)), Num(Seconds(t.total)),
                 Num(Seconds(t.total / static_cast<double>(t.count))), Num(Seconds(t.longest))});
        html += "</table>\n";
    }
    html += "<h3>Timing results</h3>\n";
    std::size_t shown = 0, total = 0;
    ResultRows(html, archive, runId, true, shown, total);
    if (total == 0)
        html += "<p>No timing results.</p>\n";
    html += "<p class=\"note\">Timings are listed, not plotted (<code>varnock-run report "
            "--plot-timings</code> plots them).</p>\n</details>\n";
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
