#include "runtime/results/Report.h"

#include "runtime/results/LoopValues.h"
#include "runtime/results/RunFile.h"
#include "runtime/results/StepName.h"
#include "runtime/results/SvgPlot.h"
#include "runtime/results/ThinnedSeries.h"
#include "runtime/results/Verdict.h"

#include "toolkit/platform/ExclusiveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Rows beyond these are left to the database and results.csv.
constexpr std::size_t kMaxTableRows = 5000;
constexpr std::size_t kMaxPlots = 200;
// A plot draws this many series at most (as many as it has colours, and
// two more); a loop plot looks at this many of a result's loop variables.
constexpr std::size_t kMaxSeries = 8;
constexpr std::size_t kMaxLoopVariables = 8;
constexpr std::size_t kMaxTraceColumns = 16;
// The plots of a report take this much HTML at most, whatever the run: a
// report stays small enough for a browser to open.
constexpr std::size_t kPlotBytes = 12 << 20;
// The functions the timings table shows at most (the rest in one row).
constexpr std::size_t kMaxTimedFunctions = 500;
// Loop plots draw markers while they have few points.
constexpr std::size_t kMaxMarkedPoints = 300;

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

// The verdict as a badge: coloured when it is one of the known words, and
// whatever it says shown as text.
std::string VerdictBadge(const std::string& verdict)
{
    if (verdict.empty())
        return "";
    const auto known = KnownVerdictClass(verdict);
    return "<span class=\"verdict" + (known.empty() ? "" : " v-" + known) + "\">" + E(verdict) +
           "</span>";
}

std::string RowClass(const std::string& verdict)
{
    const auto known = KnownVerdictClass(verdict);
    return known.empty() ? "" : "r-" + known;
}

std::string Bound(const std::optional<double>& value)
{
    return value ? FormatNumber(*value) : "";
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

// The report's HTML as it is made, handed on in pieces of about 64 KiB.
class HtmlOut
{
public:
    explicit HtmlOut(const std::function<void(std::string_view)>& write) : write_(write) {}
    HtmlOut& operator+=(std::string_view text)
    {
        buffer_ += text;
        if (buffer_.size() >= kPiece)
            Flush();
        return *this;
    }
    void Flush()
    {
        written_ += buffer_.size();
        write_(buffer_);
        buffer_.clear();
    }
    std::size_t Size() const { return written_ + buffer_.size(); }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    const std::function<void(std::string_view)>& write_;
    std::string buffer_;
    std::size_t written_ = 0;
};

// The plots of a report in their share of its size.
class PlotBudget
{
public:
    // Whether one more plot may be drawn.
    bool Room() const { return drawn_ < kMaxPlots && bytes_ < kPlotBytes; }
    void Draw(HtmlOut& html, const Plot& plot)
    {
        const auto svg = RenderSvg(plot);
        bytes_ += svg.size();
        ++drawn_;
        html += svg;
        html += "\n";
    }
    std::size_t Drawn() const { return drawn_; }
    std::size_t& Skipped() { return skipped_; }
    // Shared by both kinds of plot; the count of each section starts at 0.
    void NextSection() { drawn_ = skipped_ = 0; }

private:
    std::size_t drawn_ = 0, skipped_ = 0, bytes_ = 0;
};

std::string SkippedNote(std::size_t skipped)
{
    return skipped == 0
               ? ""
               : "<p class=\"note\">" + std::to_string(skipped) +
                     " more plots are not drawn (a report draws " + std::to_string(kMaxPlots) +
                     " of each kind at most and keeps its size bounded).</p>\n";
}

std::string ThinnedNote(std::size_t seen, std::size_t drawn)
{
    return seen == drawn ? ""
                         : std::to_string(drawn) + " of " + std::to_string(seen) +
                               " points drawn: the lowest and highest of each column";
}

void Row(HtmlOut& html, const std::vector<std::string>& cells, const std::string& rowClass = "")
{
    std::string row = rowClass.empty() ? "<tr>" : "<tr class=\"" + rowClass + "\">";
    for (const auto& cell : cells)
        row +=
            cell.rfind("<td", 0) == 0 || cell.rfind("<th", 0) == 0 ? cell : "<td>" + cell + "</td>";
    row += "</tr>\n";
    html += row;
}

std::string Num(const std::string& text)
{
    return "<td class=\"num\">" + text + "</td>";
}

std::string Seconds(const std::optional<double>& seconds)
{
    if (!seconds)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", *seconds);
    return text;
}

// A step as the report names it: its test-step id and label.
std::string StepId(std::int64_t testStepId, const std::string& label)
{
    return std::to_string(testStepId) + (label.empty() ? "" : " " + label);
}

// The test-step id (and label) of a result's step, "" for a result of the whole run.
std::string StepIndex(const ArchivedResult& result)
{
    return result.stepIndex ? E(StepId(result.testStepId, result.stepLabel)) : "";
}

void RenderFacts(HtmlOut& html, const ArchivedRun& run)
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

bool Flagged(const std::string& verdict)
{
    return verdict == "fail" || verdict == "inconclusive" || verdict == "error";
}

// What did not pass: steps first (a failed one, or one a block error
// failed), then results; a failed expectation on a reply with the reply.
void RenderFlagged(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    html += "<h2>Failing and inconclusive</h2>\n";
    // Steps are named with their repetition only in a repeated run.
    bool repeated = false;
    archive.EachStep(runId,
                     [&](const ArchivedStep& s)
                     {
                         repeated = s.repetition > 1;
                         return !repeated;
                     });
    std::size_t rows = 0, more = 0;
    const auto head = [&]
    {
        if (rows++ == 0)
            html += "<table><tr><th>step</th><th>what</th><th>verdict</th><th>why</th></tr>\n";
        return rows <= kMaxTableRows;
    };
    archive.EachStep(runId,
                     [&](const ArchivedStep& s)
                     {
                         if (s.outcome == "passed" && !(s.verdict == "fail" && !s.message.empty()))
                             return true;
                         if (!head())
                             return ++more, true;
                         const auto verdict = s.verdict.empty() ? s.outcome : s.verdict;
                         Row(html,
                             {E(StepId(s.testStepId, s.label)),
                              E(StepName(s.description, s.testStepId, s.label, s.loopNumber,
                                         s.repetition, repeated)),
                              VerdictBadge(verdict), E(s.message)},
                             s.verdict.empty() ? "r-error" : RowClass(s.verdict));
                         return true;
                     });
    archive.EachResult(runId, RunArchive::ResultOrder::ById,
                       [&](const ArchivedResult& r)
                       {
                           if (!Flagged(r.verdict))
                               return true;
                           if (!head())
                               return ++more, true;
                           const bool reply = r.kind == "reply";
                           std::string what =
                               (r.stepIndex ? StepName(r.stepDescription, r.testStepId, r.stepLabel,
                                                       r.loopNumber, r.repetition, repeated)
                                            : std::string("(whole run)")) +
                               ": " + (reply ? "reply " : "") + r.name + " = " +
                               (r.value.empty() && !reply ? "(none)" : r.value) + " " + r.unit;
                           if (r.low || r.high)
                               what += ", limits " + DescribeLimits(r.low, r.high, r.unit);
                           // The whole reply beside the field its expectation failed on.
                           if (reply && r.stepIndex)
                               what += "; the reply: " + r.stepReply;
                           Row(html, {StepIndex(r), E(what), VerdictBadge(r.verdict), E(r.reason)},
                               RowClass(r.verdict));
                           return true;
                       });
    if (rows == 0)
        html += "<p>Nothing failed.</p>\n";
    else
        html += "</table>\n";
    if (more > 0)
        html += "<p class=\"note\">" + std::to_string(more) +
                " more are in results.csv and the database.</p>\n";
}

void RenderResults(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    html += "<h2>Results</h2>\n";
    std::size_t shown = 0;
    archive.EachResult(
        runId, RunArchive::ResultOrder::ById,
        [&](const ArchivedResult& r)
        {
            if (shown++ == 0)
                html += "<table class=\"results\"><tr><th>step</th><th>block</th>"
                        "<th>repetition</th><th>loop</th><th>kind</th><th>name</th>"
                        "<th>value</th><th>unit</th><th>low limit</th><th>high limit</th>"
                        "<th>verdict</th></tr>\n";
            Row(html,
                {StepIndex(r), E(r.block), Num(std::to_string(r.repetition)), E(r.loopValues),
                 E(r.kind), E(r.name), Num(E(r.value)), E(r.unit), Num(Bound(r.low)),
                 Num(Bound(r.high)), VerdictBadge(r.verdict)},
                RowClass(r.verdict));
            return shown < kMaxTableRows;
        });
    if (shown == 0)
    {
        html += "<p>No results.</p>\n";
        return;
    }
    html += "</table>\n";
    const auto total = archive.CountResults(runId);
    if (total > static_cast<std::int64_t>(shown))
        html += "<p class=\"note\">" + std::to_string(total - static_cast<std::int64_t>(shown)) +
                " more results are in results.csv and the database.</p>\n";
}

// The numeric results of one block, test step and name that were logged in
// a loop, read one after the other: a plot against each loop variable that
// changes over them (numeric in every row), one series per repetition and
// value of the other loop variables. Holds a bounded number of thinned
// series, however many rows come.
class LoopGroup
{
public:
    LoopGroup(const ArchivedResult& first)
        : block_(first.block), stepId_(first.testStepId), name_(first.name), unit_(first.unit)
    {
    }
    bool Holds(const ArchivedResult& r) const
    {
        return r.block == block_ && r.testStepId == stepId_ && r.name == name_;
    }

    void Add(const ArchivedResult& r)
    {
        ++rows_;
        if (!firstRepetition_)
            firstRepetition_ = r.repetition;
        else if (*firstRepetition_ != r.repetition)
            repetitions_ = true;
        const auto values = SplitLoopValues(r.loopValues);
        for (const auto& [variable, value] : values)
        {
            auto* candidate = Variable(variable);
            const auto x = ParseNumber(value);
            if (!candidate || !x)
                continue;
            ++candidate->numeric;
            if (!candidate->first)
                candidate->first = *x;
            else if (*candidate->first != *x)
                candidate->changes = true;
            std::string others;
            for (const auto& [v, otherValue] : values)
                if (v != variable)
                    others += (others.empty() ? "" : ", ") + v + "=" + otherValue;
            auto* series = candidate->SeriesFor(r.repetition, others);
            if (series)
                series->points.Add({*x, *r.number, r.verdict, r.low, r.high});
            else
                ++candidate->hiddenPoints;
        }
    }

    // Draws its plots while the budget has room; counts the rest.
    void Render(HtmlOut& html, PlotBudget& budget, const std::map<std::string, std::string>& units)
    {
        for (auto& candidate : variables_)
        {
            if (!candidate.changes || candidate.numeric != rows_)
                continue;
            if (!budget.Room())
            {
                ++budget.Skipped();
                continue;
            }
            Plot plot;
            plot.id = "loop:" + block_ + ":" + std::to_string(stepId_) + ":" + name_ + ":" +
                      candidate.variable;
            plot.title = name_ + " against " + candidate.variable + " (" + block_ + ", step " +
                         std::to_string(stepId_) + ")";
            plot.xLabel = candidate.variable;
            const auto unit = units.find(candidate.variable);
            plot.xUnit = unit == units.end() ? "" : unit->second;
            plot.yLabel = name_;
            plot.yUnit = unit_;
            std::size_t seen = 0, drawn = 0;
            bool thinned = false;
            for (auto& s : candidate.series)
            {
                std::string label =
                    repetitions_ ? "repetition " + std::to_string(s.repetition) : std::string();
                if (!s.others.empty())
                    label += (label.empty() ? "" : ", ") + s.others;
                PlotSeries series{label.empty() ? name_ : label, s.points.Points(true)};
                seen += s.points.Seen();
                drawn += series.points.size();
                thinned = thinned || s.points.Thinned();
                plot.series.push_back(std::move(series));
            }
            std::sort(plot.series.begin(), plot.series.end(),
                      [](const PlotSeries& a, const PlotSeries& b) { return a.name < b.name; });
            plot.markers = !thinned && drawn <= kMaxMarkedPoints;
            plot.note = ThinnedNote(seen, drawn);
            if (candidate.hiddenPoints > 0)
                plot.note += (plot.note.empty() ? "" : "; ") +
                             std::to_string(candidate.hiddenPoints) + " points of further series " +
                             "not drawn (" + std::to_string(kMaxSeries) + " series at most)";
            budget.Draw(html, plot);
        }
    }

private:
    struct Series
    {
        std::int64_t repetition;
        std::string others;
        ThinnedSeries points;
    };
    struct Candidate
    {
        std::string variable;
        std::optional<double> first;
        bool changes = false;
        std::size_t numeric = 0;
        std::vector<Series> series;
        std::size_t hiddenPoints = 0;
        Series* SeriesFor(std::int64_t repetition, const std::string& others)
        {
            for (auto& s : series)
                if (s.repetition == repetition && s.others == others)
                    return &s;
            if (series.size() == kMaxSeries)
                return nullptr;
            series.push_back({repetition, others, ThinnedSeries()});
            return &series.back();
        }
    };
    Candidate* Variable(const std::string& variable)
    {
        for (auto& candidate : variables_)
            if (candidate.variable == variable)
                return &candidate;
        if (variables_.size() == kMaxLoopVariables)
            return nullptr;
        variables_.push_back({variable, {}, false, 0, {}, 0});
        return &variables_.back();
    }

    std::string block_;
    std::int64_t stepId_;
    std::string name_, unit_;
    std::size_t rows_ = 0;
    std::optional<std::int64_t> firstRepetition_;
    bool repetitions_ = false;
    std::vector<Candidate> variables_;
};

void RenderLoopPlots(HtmlOut& html, RunArchive& archive, std::int64_t runId,
                     const std::string& loopUnits, PlotBudget& budget)
{
    std::map<std::string, std::string> units;
    for (const auto& [variable, unit] : SplitLoopValues(loopUnits))
        units[variable] = unit;
    html += "<h2>Results against loop variables</h2>\n<div class=\"plots\">\n";
    std::optional<LoopGroup> group;
    archive.EachResult(runId, RunArchive::ResultOrder::ByPlotGroup,
                       [&](const ArchivedResult& r)
                       {
                           if (!r.number || !std::isfinite(*r.number))
                               return true;
                           if (group && !group->Holds(r))
                           {
                               group->Render(html, budget, units);
                               group.reset();
                           }
                           if (!group)
                               group.emplace(r);
                           group->Add(r);
                           return true;
                       });
    if (group)
        group->Render(html, budget, units);
    html += "</div>\n";
    if (budget.Drawn() == 0 && budget.Skipped() == 0)
        html += "<p>No numeric result changed with a loop variable.</p>\n";
    html += SkippedNote(budget.Skipped());
}

// Every numeric column after the first against the first, read line by line.
void TracePlots(HtmlOut& html, const ArchivedTrace& trace, PlotBudget& budget)
{
    std::vector<std::string> headings;
    std::vector<ThinnedSeries> columns;
    std::string_view content = trace.content;
    while (!content.empty())
    {
        const auto end = content.find('\n');
        const std::string line(content.substr(0, end));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = SplitCsvLine(line);
        if (headings.empty())
        {
            headings = fields;
            headings.resize(std::min(headings.size(), kMaxTraceColumns + 1));
            columns.resize(headings.size() > 1 ? headings.size() - 1 : 0);
            continue;
        }
        const auto x = fields.empty() ? std::nullopt : ParseNumber(fields[0]);
        if (!x)
            continue;
        for (std::size_t c = 0; c < columns.size() && c + 1 < fields.size(); ++c)
            if (const auto y = ParseNumber(fields[c + 1]))
                columns[c].Add({*x, *y, "", {}, {}});
    }
    if (columns.empty())
        return;
    const auto [xName, xUnit] = NameAndUnit(headings[0]);
    for (std::size_t c = 0; c < columns.size(); ++c)
    {
        if (columns[c].Seen() < 2)
            continue;
        if (!budget.Room())
        {
            ++budget.Skipped();
            continue;
        }
        const auto [yName, yUnit] = NameAndUnit(headings[c + 1]);
        Plot plot;
        plot.id = "trace:" + trace.name + ":" + yName;
        plot.title = trace.name + ": " + yName + " against " + xName;
        plot.xLabel = xName;
        plot.xUnit = xUnit;
        plot.yLabel = yName;
        plot.yUnit = yUnit;
        plot.series.push_back({yName, columns[c].Points(false)});
        plot.markers = !columns[c].Thinned() && columns[c].Seen() <= 100;
        plot.note = ThinnedNote(columns[c].Seen(), plot.series[0].points.size());
        budget.Draw(html, plot);
    }
}

void RenderTraces(HtmlOut& html, RunArchive& archive, std::int64_t runId, PlotBudget& budget)
{
    html += "<h2>Traces</h2>\n<div class=\"plots\">\n";
    archive.EachTrace(runId,
                      [&](const ArchivedTrace& trace)
                      {
                          TracePlots(html, trace, budget);
                          return true;
                      });
    html += "</div>\n";
    if (budget.Drawn() == 0 && budget.Skipped() == 0)
        html += "<p>No trace with two or more numeric columns.</p>\n";
    html += SkippedNote(budget.Skipped());
}

// Count, total, mean and longest duration of each block function's steps.
void RenderTimings(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    html += "<h2>Timings</h2>\n";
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

void RenderReport(RunArchive& archive, std::int64_t runId,
                  const std::function<void(std::string_view)>& write)
{
    const auto run = archive.Run(runId);
    if (!run)
        throw std::runtime_error("no run " + std::to_string(runId) + " in the results database");
    HtmlOut html(write);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
            E(run->procedure) + " — run report</title><style>" + kStyle + "</style></head><body>\n";
    RenderFacts(html, *run);
    RenderFlagged(html, archive, runId);
    RenderResults(html, archive, runId);
    PlotBudget budget;
    RenderLoopPlots(html, archive, runId, run->loopUnits, budget);
    budget.NextSection();
    RenderTraces(html, archive, runId, budget);
    RenderTimings(html, archive, runId);
    html += "</body></html>\n";
    html.Flush();
}

std::string RenderReport(RunArchive& archive, std::int64_t runId)
{
    std::string html;
    RenderReport(archive, runId, [&](std::string_view piece) { html += piece; });
    return html;
}

void WriteReport(const std::filesystem::path& database, std::int64_t runId,
                 const std::filesystem::path& runFolder)
{
    namespace Platform = Tollmark::Varnock::Toolkit::Platform;
    RunArchive archive(database);
    const auto file = runFolder / "report.html";
    const auto partial = runFolder / "report.html.part";
    // What is at the temporary name (left by a writer that was killed, or
    // placed there) goes, a link as a link: the report is written only
    // into a file made here, then renamed over the report in one step.
    if (!Platform::RemoveName(partial))
        throw std::runtime_error("cannot write " + file.string() + ": " + partial.string() +
                                 " cannot be removed");
    RunFile out;
    out.Create(partial);
    try
    {
        RenderReport(archive, runId,
                     [&](std::string_view piece)
                     {
                         out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                         if (!out)
                             throw std::runtime_error("cannot write " + file.string());
                     });
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
        std::string error;
        if (!Platform::RenameIntoPlace(partial, file, error))
            throw std::runtime_error("cannot write " + file.string() + ": " + error);
    }
    catch (...)
    {
        out.close();
        Platform::RemoveName(partial);
        throw;
    }
}

} // namespace Tollmark::Varnock::Runtime
