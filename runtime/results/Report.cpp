#include "runtime/results/Report.h"

#include "runtime/results/StepName.h"
#include "runtime/results/SvgPlot.h"
#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace Varnock::Runtime
{
namespace
{

// Rows beyond these are left to the database and results.csv.
constexpr std::size_t kMaxTableRows = 5000;
constexpr std::size_t kMaxPlots = 200;

const char* const kStyle = R"css(
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: left; }
th { background: #f3f3f3; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.verdict { font-weight: bold; padding: 2px 10px; border-radius: 4px; color: #fff; }
.v-pass { background: #2ca02c; } .v-fail, .v-error { background: #d62728; }
.v-inconclusive { background: #ff7f0e; } .v-aborted { background: #555; }
tr.r-fail td, tr.r-error td { background: #fde0e0; } tr.r-inconclusive td { background: #fff0dd; }
.plots { display: flex; flex-wrap: wrap; gap: 16px; }
svg.plot { background: #fff; border: 1px solid #ddd; font-size: 11px; }
svg.plot .plot-title { font-size: 13px; font-weight: bold; }
svg.plot .axis-label { font-size: 12px; }
.note { color: #666; font-size: 0.9em; }
)css";

std::string E(const std::string& text)
{
    return EscapeHtml(text);
}

std::string VerdictBadge(const std::string& verdict)
{
    if (verdict.empty())
        return "";
    return "<span class=\"verdict v-" + E(verdict) + "\">" + E(verdict) + "</span>";
}

std::string Bound(const std::optional<double>& value)
{
    return value ? FormatNumber(*value) : "";
}

std::vector<std::pair<std::string, std::string>> SplitLoopValues(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> values;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const auto item = text.substr(start, end - start);
        const auto equals = item.find('=');
        if (equals != std::string::npos)
            values.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

// "Pout [dBm]" → {"Pout", "dBm"}.
std::pair<std::string, std::string> NameAndUnit(const std::string& heading)
{
    const auto open = heading.rfind(" [");
    if (open == std::string::npos || heading.empty() || heading.back() != ']')
        return {heading, ""};
    return {heading.substr(0, open), heading.substr(open + 2, heading.size() - open - 3)};
}

// Every numeric column after the first against the first.
std::vector<Plot> TracePlots(const ArchivedTrace& trace)
{
    std::istringstream in(trace.content);
    std::string line;
    std::vector<std::string> headings;
    std::vector<std::vector<std::optional<double>>> columns;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = SplitCsvLine(line);
        if (headings.empty())
        {
            headings = fields;
            columns.resize(headings.size());
            continue;
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            columns[c].push_back(c < fields.size() ? ParseNumber(fields[c]) : std::nullopt);
    }
    std::vector<Plot> plots;
    if (columns.size() < 2)
        return plots;
    const auto [xName, xUnit] = NameAndUnit(headings[0]);
    for (std::size_t c = 1; c < columns.size(); ++c)
    {
        const auto [yName, yUnit] = NameAndUnit(headings[c]);
        PlotSeries series{yName, {}};
        for (std::size_t r = 0; r < columns[0].size(); ++r)
            if (columns[0][r] && columns[c][r] && std::isfinite(*columns[0][r]) &&
                std::isfinite(*columns[c][r]))
                series.points.push_back({*columns[0][r], *columns[c][r], "", {}, {}});
        if (series.points.size() < 2)
            continue;
        Plot plot;
        plot.id = "trace:" + trace.name + ":" + yName;
        plot.title = trace.name + ": " + yName + " against " + xName;
        plot.xLabel = xName;
        plot.xUnit = xUnit;
        plot.yLabel = yName;
        plot.yUnit = yUnit;
        plot.markers = series.points.size() <= 100;
        plot.series.push_back(std::move(series));
        plots.push_back(std::move(plot));
    }
    return plots;
}

// Each numeric result of one call step against each loop variable that
// changes over its rows; one series per repetition and value of the other
// loop variables.
std::vector<Plot> LoopPlots(const std::vector<ArchivedResult>& results,
                            const std::string& loopUnits)
{
    std::map<std::string, std::string> units;
    for (const auto& [variable, unit] : SplitLoopValues(loopUnits))
        units[variable] = unit;
    std::map<std::tuple<std::string, std::int64_t, std::string>, std::vector<const ArchivedResult*>>
        groups;
    for (const auto& r : results)
        if (r.number && std::isfinite(*r.number) && !r.loopValues.empty())
            groups[{r.block, r.testStepId, r.name}].push_back(&r);
    std::vector<Plot> plots;
    for (const auto& [key, rows] : groups)
    {
        const auto& [block, stepId, name] = key;
        std::map<std::string, std::set<double>> seen;
        std::map<std::string, std::size_t> numeric;
        for (const auto* r : rows)
            for (const auto& [variable, value] : SplitLoopValues(r->loopValues))
                if (const auto number = ParseNumber(value))
                {
                    seen[variable].insert(*number);
                    ++numeric[variable];
                }
        for (const auto& [variable, values] : seen)
        {
            if (values.size() < 2 || numeric[variable] != rows.size())
                continue;
            std::map<std::string, PlotSeries> series;
            for (const auto* r : rows)
            {
                double x = 0;
                std::string others = rows.front()->repetition != r->repetition ||
                                             rows.back()->repetition != r->repetition
                                         ? "repetition " + std::to_string(r->repetition)
                                         : "";
                for (const auto& [v, value] : SplitLoopValues(r->loopValues))
                    if (v == variable)
                        x = *ParseNumber(value);
                    else
                        others += (others.empty() ? "" : ", ") + v + "=" + value;
                auto& s = series[others];
                s.name = others.empty() ? name : others;
                s.points.push_back({x, *r->number, r->verdict, r->low, r->high});
            }
            Plot plot;
            plot.id = "loop:" + block + ":" + std::to_string(stepId) + ":" + name + ":" + variable;
            plot.title = name + " against " + variable + " (" + block + ", step " +
                         std::to_string(stepId) + ")";
            plot.xLabel = variable;
            plot.xUnit = units[variable];
            plot.yLabel = name;
            plot.yUnit = rows.front()->unit;
            for (auto& [label, s] : series)
            {
                std::stable_sort(s.points.begin(), s.points.end(),
                                 [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; });
                plot.series.push_back(std::move(s));
            }
            plots.push_back(std::move(plot));
        }
    }
    return plots;
}

std::string Seconds(const std::optional<double>& seconds)
{
    if (!seconds)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", *seconds);
    return text;
}

void Row(std::string& html, const std::vector<std::string>& cells, const std::string& rowClass = "")
{
    html += rowClass.empty() ? "<tr>" : "<tr class=\"" + rowClass + "\">";
    for (const auto& cell : cells)
        html +=
            cell.rfind("<td", 0) == 0 || cell.rfind("<th", 0) == 0 ? cell : "<td>" + cell + "</td>";
    html += "</tr>\n";
}

std::string Num(const std::string& text)
{
    return "<td class=\"num\">" + text + "</td>";
}

using StepsById = std::map<std::int64_t, const ArchivedStep*>;

// A step as the report names it: its test-step id and label.
std::string StepId(const ArchivedStep& step)
{
    return std::to_string(step.testStepId) + (step.label.empty() ? "" : " " + step.label);
}

// The test-step id (and label) of a result's step, "" for a result of the whole run.
std::string StepIndex(const StepsById& steps, const ArchivedResult& result)
{
    const auto step = steps.find(result.stepId);
    return step == steps.end() ? "" : E(StepId(*step->second));
}

std::string StepNameOf(const ArchivedStep& step, bool repeated)
{
    return StepName(step.description, step.testStepId, step.label, step.loopNumber, step.repetition,
                    repeated);
}

void RenderFacts(std::string& html, const ArchivedRun& run)
{
    html += "<h1>" + E(run.procedure) + " " + VerdictBadge(run.verdict) + "</h1>\n";
    html += "<table class=\"facts\">\n";
    const std::vector<std::pair<std::string, std::string>> facts = {
        {"Procedure", run.procedure},
        {"File", run.file},
        {"DUT", run.dut},
        {"Station", run.station},
        {"Operator", run.operatorName},
        {"Started", run.started},
        {"Finished", run.finished.empty() ? "(not finished)" : run.finished},
        {"Duration", Seconds(SecondsBetween(run.started, run.finished))},
        {"Exit status", run.exitStatus ? std::to_string(*run.exitStatus) : ""},
        {"Summary", run.summary},
        {"Folder", run.folder},
    };
    for (const auto& [name, value] : facts)
        Row(html, {"<th>" + E(name) + "</th>", E(value)});
    Row(html, {"<th>Verdict</th>", VerdictBadge(run.verdict)});
    html += "</table>\n";
}

// What did not pass: steps first, then results.
void RenderFlagged(std::string& html, const std::vector<ArchivedStep>& steps,
                   const std::vector<ArchivedResult>& results, const StepsById& stepById)
{
    html += "<h2>Failing and inconclusive</h2>\n";
    std::string flagged;
    const bool repeated = std::any_of(steps.begin(), steps.end(),
                                      [](const ArchivedStep& s) { return s.repetition > 1; });
    // A step that failed, or that passed with a block error that fails it.
    for (const auto& s : steps)
        if (s.outcome != "passed" || (s.verdict == "fail" && !s.message.empty()))
            Row(flagged,
                {E(StepId(s)), E(StepNameOf(s, repeated)),
                 VerdictBadge(s.verdict.empty() ? s.outcome : s.verdict), E(s.message)},
                "r-" + (s.verdict.empty() ? std::string("error") : s.verdict));
    for (const auto& r : results)
        if (r.verdict == "fail" || r.verdict == "inconclusive" || r.verdict == "error")
        {
            const auto step = stepById.find(r.stepId);
            const bool reply = r.kind == "reply";
            std::string what = (step == stepById.end() ? std::string("(whole run)")
                                                       : StepNameOf(*step->second, repeated)) +
                               ": " + (reply ? "reply " : "") + r.name + " = " +
                               (r.value.empty() && !reply ? "(none)" : r.value) + " " + r.unit;
            if (r.low || r.high)
                what += ", limits " + DescribeLimits(r.low, r.high, r.unit);
            // The whole reply beside the field its expectation failed on.
            if (reply && step != stepById.end())
                what += "; the reply: " + step->second->reply;
            Row(flagged, {StepIndex(stepById, r), E(what), VerdictBadge(r.verdict), E(r.reason)},
                "r-" + r.verdict);
        }
    html += flagged.empty() ? "<p>Nothing failed.</p>\n"
                            : "<table><tr><th>step</th><th>what</th><th>verdict</th>"
                              "<th>why</th></tr>\n" +
                                  flagged + "</table>\n";
}

void RenderResults(std::string& html, const std::vector<ArchivedResult>& results,
                   const StepsById& stepById)
{
    html += "<h2>Results</h2>\n";
    if (results.empty())
    {
        html += "<p>No results.</p>\n";
        return;
    }
    html += "<table class=\"results\"><tr><th>step</th><th>block</th><th>repetition</th>"
            "<th>loop</th><th>kind</th><th>name</th><th>value</th><th>unit</th><th>low "
            "limit</th><th>high limit</th><th>verdict</th></tr>\n";
    for (std::size_t i = 0; i < results.size() && i < kMaxTableRows; ++i)
    {
        const auto& r = results[i];
        Row(html,
            {StepIndex(stepById, r), E(r.block), Num(std::to_string(r.repetition)), E(r.loopValues),
             E(r.kind), E(r.name), Num(E(r.value)), E(r.unit), Num(Bound(r.low)),
             Num(Bound(r.high)), VerdictBadge(r.verdict)},
            r.verdict.empty() ? "" : "r-" + r.verdict);
    }
    html += "</table>\n";
    if (results.size() > kMaxTableRows)
        html += "<p class=\"note\">" + std::to_string(results.size() - kMaxTableRows) +
                " more results are in results.csv and the database.</p>\n";
}

void RenderLoopPlots(std::string& html, const std::vector<ArchivedResult>& results,
                     const std::string& loopUnits)
{
    const auto plots = LoopPlots(results, loopUnits);
    html += "<h2>Results against loop variables</h2>\n";
    if (plots.empty())
    {
        html += "<p>No numeric result changed with a loop variable.</p>\n";
        return;
    }
    html += "<div class=\"plots\">\n";
    for (std::size_t i = 0; i < plots.size() && i < kMaxPlots; ++i)
        html += RenderSvg(plots[i]) + "\n";
    html += "</div>\n";
}

void RenderTraces(std::string& html, const std::vector<ArchivedTrace>& traces)
{
    html += "<h2>Traces</h2>\n";
    std::string tracePlots;
    std::size_t traceCount = 0;
    for (const auto& trace : traces)
        for (const auto& plot : TracePlots(trace))
            if (traceCount++ < kMaxPlots)
                tracePlots += RenderSvg(plot) + "\n";
    html += tracePlots.empty() ? "<p>No trace with two or more numeric columns.</p>\n"
                               : "<div class=\"plots\">\n" + tracePlots + "</div>\n";
}

// Count, total, mean and longest duration of each block function's steps.
void RenderTimings(std::string& html, const std::vector<ArchivedStep>& steps)
{
    html += "<h2>Timings</h2>\n";
    struct Timing
    {
        std::size_t count = 0;
        double total = 0, longest = 0;
    };
    std::map<std::string, Timing> byFunction;
    for (const auto& s : steps)
        if (const auto seconds = SecondsBetween(s.started, s.finished))
        {
            auto& t = byFunction[s.block + "." + s.function];
            ++t.count;
            t.total += *seconds;
            t.longest = std::max(t.longest, *seconds);
        }
    if (byFunction.empty())
        html += "<p>No finished step.</p>\n";
    else
    {
        html += "<table><tr><th>function</th><th>steps</th><th>total</th><th>mean</th>"
                "<th>longest</th></tr>\n";
        for (const auto& [function, t] : byFunction)
            Row(html,
                {E(function), Num(std::to_string(t.count)), Num(Seconds(t.total)),
                 Num(Seconds(t.total / static_cast<double>(t.count))), Num(Seconds(t.longest))});
        html += "</table>\n";
    }
    html += "<p class=\"note\">Timing results (kind timing) are in the results table.</p>\n";
}

} // namespace

std::string RenderReport(RunArchive& archive, std::int64_t runId)
{
    const auto run = archive.Run(runId);
    if (!run)
        throw std::runtime_error("no run " + std::to_string(runId) + " in the results database");
    const auto steps = archive.Steps(runId);
    const auto results = archive.Results(runId);
    StepsById stepById;
    for (const auto& s : steps)
        stepById[s.id] = &s;

    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<title>" +
                       E(run->procedure) + " — run report</title><style>" + kStyle +
                       "</style></head><body>\n";
    RenderFacts(html, *run);
    RenderFlagged(html, steps, results, stepById);
    RenderResults(html, results, stepById);
    RenderLoopPlots(html, results, run->loopUnits);
    RenderTraces(html, archive.Traces(runId));
    RenderTimings(html, steps);
    html += "</body></html>\n";
    return html;
}

void WriteReport(const std::filesystem::path& database, std::int64_t runId,
                 const std::filesystem::path& runFolder)
{
    RunArchive archive(database);
    const auto html = RenderReport(archive, runId);
    const auto file = runFolder / "report.html";
    const auto partial = runFolder / "report.html.part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << html;
        out.flush();
        if (!out)
        {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw std::runtime_error("cannot write " + file.string());
        }
    }
    std::filesystem::rename(partial, file);
}

} // namespace Varnock::Runtime
