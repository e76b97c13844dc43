// The pages of compare --html and trend --html: overlay plots of two runs,
// a result's history across runs, and their tables.
#include "runtime/results/ResultPages.h"

#include "runtime/results/LoopValues.h"
#include "runtime/results/SvgPlot.h"
#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Caps the plots drawn on one page. Further plots are still counted, but not built.
constexpr std::size_t kMaxPlots = 200;

// The class names are shared with the markup built below (num, changed, r-fail, warning, summary,
// plots, note), so a rename has to be made in both places.
const char* const kStyle = R"css(
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: left; }
th { background: #f3f3f3; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
tr.changed td { background: #fff6d5; } tr.r-fail td { background: #fde0e0; }
.warning { background: #fff0dd; border: 1px solid #ff7f0e; padding: 6px 10px; }
.summary { font-weight: bold; }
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

// The title is escaped here, but the body goes in as it is, so callers must have escaped each text
// in it.
std::string Page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + E(title) +
           "</title><style>" + kStyle + "</style></head><body>\n<h1>" + E(title) + "</h1>\n" +
           body + "</body></html>\n";
}

std::string UnitOf(const std::string& loopUnits, const std::string& variable)
{
    // The units come in the same form as loop values, with the unit in the place of the value. The
    // first entry for the variable wins, and a variable without one has an empty unit.
    for (const auto& [name, unit] : SplitLoopValues(loopUnits))
        if (name == variable)
            return unit;
    return "";
}

// Escapes the text itself, so callers pass it raw; escaping it before would show the entities on
// the page. The flag only picks the right-aligned style and does not check that the text is a
// number.
std::string Cell(const std::string& text, bool number = false)
{
    return std::string(number ? "<td class=\"num\">" : "<td>") + E(text) + "</td>";
}

std::string PlotsSection(const std::vector<Plot>& plots, std::size_t wanted)
{
    // Without plots the heading is left out as well.
    if (plots.empty())
        return "";
    std::string html = "<h2>Plots</h2>\n";
    // With 200 plots built and 350 wanted, the note reads "the first 200 of 350 plots".
    if (wanted > plots.size())
        html += "<p class=\"note\">the first " + std::to_string(plots.size()) + " of " +
                std::to_string(wanted) + " plots</p>\n";
    html += "<div class=\"plots\">\n";
    for (const auto& plot : plots)
        html += RenderSvg(plot) + "\n";
    return html + "</div>\n";
}

// The x of an overlay: the first loop variable that is a number in every row
// and takes two values or more; else the occurrence or the loop number when
// they vary. Nothing when each run has one point.
struct Abscissa
{
    std::string label; // "" for none
    // Empty when the axis is the occurrence or the loop number, which have no unit to look up.
    std::string variable;
};

Abscissa AbscissaOf(const std::vector<const ComparedRow*>& rows)
{
    std::map<std::string, std::set<double>> values;
    std::map<std::string, std::size_t> counts;
    // Remembers the order in which the variables first appear, because the maps sort them by name
    // and the first suitable one is to win.
    std::vector<std::string> order;
    std::set<std::int64_t> occurrences, loops;
    for (const auto* row : rows)
    {
        occurrences.insert(row->occurrence);
        loops.insert(row->loopNumber);
        // Values that are not numbers are not counted, which leaves the variable's count below the
        // number of rows and rules it out.
        for (const auto& [variable, value] : SplitLoopValues(row->loopValues))
            if (const auto number = ParseNumber(value))
            {
                if (!counts.count(variable))
                    order.push_back(variable);
                values[variable].insert(*number);
                ++counts[variable];
            }
    }
    // With three rows at f=1, f=2 and f=2, the count is 3 and there are two values, so f becomes
    // the axis. If one row held a word instead, the count would be 2 of 3 and f would be passed
    // over.
    for (const auto& variable : order)
        if (counts[variable] == rows.size() && values[variable].size() >= 2)
            return {variable, variable};
    // Reached when no loop variable fits. One distinct value would put all points at the same x,
    // so at least two are asked for here too.
    if (occurrences.size() >= 2)
        return {"occurrence", ""};
    if (loops.size() >= 2)
        return {"loop", ""};
    // The empty label tells OverlayPlots to leave the group out.
    return {};
}

std::vector<Plot> OverlayPlots(const ArchivedRun& a, const ArchivedRun& b,
                               const std::vector<ComparedRow>& rows, bool plotTimings,
                               std::size_t& wanted)
{
    // One plot per result of a block and loop variables: the steps that
    // measure it (before and after DPD) and both runs overlay.
    using GroupKey = std::tuple<std::string, std::string, std::string, std::string>;
    // The groups hold pointers into rows, which must stay unchanged until the plots are built.
    std::map<GroupKey, std::vector<const ComparedRow*>> groups;
    // The map sorts its keys, so this list keeps the plots in the order in which the rows first
    // name them.
    std::vector<GroupKey> order;
    for (const auto& row : rows)
    {
        // A number in one run is enough. The side without one adds no point further down.
        const bool numeric = (row.a && row.a->number) || (row.b && row.b->number);
        if (!numeric || (row.kind == "timing" && !plotTimings))
            continue;
        std::string variables;
        // Only the names go into the key, so rows at f=1 and f=2 share the variables text "f" and
        // land in one group.
        for (const auto& [variable, value] : SplitLoopValues(row.loopValues))
            variables += (variables.empty() ? "" : ",") + variable;
        GroupKey key{row.name, row.block, row.kind, variables};
        auto& group = groups[key];
        // A group is empty only just after its key was created, so each key enters the order once.
        if (group.empty())
            order.push_back(key);
        group.push_back(&row);
    }
    std::vector<Plot> plots;
    wanted = 0;
    for (const auto& key : order)
    {
        const auto& group = groups[key];
        const auto x = AbscissaOf(group);
        // A group with nothing to spread along x gets no plot and is not counted as wanted.
        if (x.label.empty())
            continue;
        // Goes on instead of stopping at the cap, so that wanted ends as the full number of plots.
        if (++wanted > kMaxPlots)
            continue;
        // These sets tell which details differ within the group. Only those go into the series
        // names.
        std::set<std::int64_t> repetitions;
        std::set<std::int64_t> occurrences, steps;
        for (const auto* row : group)
        {
            repetitions.insert(row->repetition);
            occurrences.insert(row->occurrence);
            steps.insert(row->testStepId);
        }
        std::map<std::string, PlotSeries> series;
        std::vector<std::string> seriesOrder;
        // Run A goes first over the whole group, so its series stand before those of run B.
        for (const bool first : {true, false})
            for (const auto* row : group)
            {
                const auto& result = first ? row->a : row->b;
                // A missing result, a text value, an infinity or a NaN has no place on the axis
                // and is dropped.
                if (!result || !result->number || !std::isfinite(*result->number))
                    continue;
                double position = 0;
                std::string others;
                const auto other = [&](const std::string& text)
                { others += (others.empty() ? "" : ", ") + text; };
                if (steps.size() > 1)
                    other(row->function + " test step " + std::to_string(row->testStepId) +
                          (row->label.empty() ? "" : " " + row->label));
                if (repetitions.size() > 1)
                    other("repetition " + std::to_string(row->repetition));
                // The axis variable gives the position. Every other variable goes into the name
                // and so splits the points into separate series. The value can be read as a number
                // without a check because AbscissaOf picks a variable only if it is numeric in
                // every row.
                for (const auto& [variable, value] : SplitLoopValues(row->loopValues))
                    if (variable == x.variable)
                        position = *ParseNumber(value);
                    else
                        other(variable + "=" + value);
                // For these two axes the position comes from the row itself. With a loop variable
                // as the axis, a varying occurrence goes into the name instead, so that repeated
                // measurements do not mix in one line.
                if (x.label == "occurrence")
                    position = static_cast<double>(row->occurrence);
                else if (x.label == "loop")
                    position = static_cast<double>(row->loopNumber);
                else if (occurrences.size() > 1)
                    other("occurrence " + std::to_string(row->occurrence));
                // For run 12 with several repetitions and a second loop variable p, a name reads
                // "A (run 12), repetition 2, p=3".
                const auto name = std::string(first ? "A" : "B") + " (run " +
                                  std::to_string(first ? a.id : b.id) + ")" +
                                  (others.empty() ? "" : ", " + others);
                // The name is the key of the series. Only its first point sets the name and the
                // place in the order.
                auto [at, added] = series.try_emplace(name);
                if (added)
                {
                    at->second.name = name;
                    seriesOrder.push_back(name);
                }
                // Each point carries its own limits and verdict, as they may differ from point to
                // point.
                at->second.points.push_back(
                    {position, *result->number, result->verdict, result->low, result->high});
            }
        Plot plot;
        const auto& [name, block, kind, variables] = key;
        // Stands for the whole group in the title, but only when the group has a single test step.
        // With several, the steps are told apart in the series names.
        const auto& only = *group.front();
        // For block B, result gain and loop variable f the id is "compare:B:gain:f".
        plot.id = "compare:" + block + ":" + name + (variables.empty() ? "" : ":" + variables);
        plot.title = name + " (" + block +
                     (steps.size() > 1
                          ? ""
                          : "." + only.function + ", test step " + std::to_string(only.testStepId) +
                                (only.label.empty() ? "" : " " + only.label)) +
                     ")";
        plot.xLabel = x.label;
        // The units of run A are used, and those of run B only when A has none recorded.
        plot.xUnit = x.variable.empty()
                         ? ""
                         : UnitOf(a.loopUnits.empty() ? b.loopUnits : a.loopUnits, x.variable);
        plot.yLabel = name;
        plot.yUnit = group.front()->unit;
        for (const auto& s : seriesOrder)
        {
            auto& points = series[s].points;
            // The rows may visit the loop values in another order than rising x. The stable sort
            // keeps points at the same x in row order.
            std::stable_sort(points.begin(), points.end(),
                             [](const PlotPoint& p, const PlotPoint& q) { return p.x < q.x; });
            // Moving out of the map is fine here, since each name stands once in seriesOrder and
            // is not read again.
            plot.series.push_back(std::move(series[s]));
        }
        plots.push_back(std::move(plot));
    }
    return plots;
}

// The cells must keep the order of kRunHeader: side, run, procedure, file, started, DUT, station,
// operator, verdict.
std::string RunRow(const char* side, const ArchivedRun& run)
{
    return std::string("<tr><th>") + side + "</th>" + Cell(std::to_string(run.id), true) +
           Cell(run.procedure) + Cell(run.file) + Cell(run.started) + Cell(run.dut) +
           Cell(run.station) + Cell(run.operatorName) + Cell(run.verdict) + "</tr>\n";
}

const char* const kRunHeader = "<tr><th></th><th>run</th><th>procedure</th><th>file</th>"
                               "<th>started</th><th>DUT</th><th>station</th><th>operator</th>"
                               "<th>verdict</th></tr>\n";

std::string Limits(const ArchivedResult& r)
{
    // One bound is enough for a text; with neither the cell stays empty.
    return r.low || r.high ? DescribeLimits(r.low, r.high, r.unit) : "";
}

} // namespace

std::string RenderComparisonPage(const ArchivedRun& a, const ArchivedRun& b,
                                 const std::string& warning, const std::string& summary,
                                 const std::vector<ComparedRow>& plotted,
                                 const std::vector<ComparedRow>& listed, bool plotTimings)
{
    std::string body =
        "<table>\n" + std::string(kRunHeader) + RunRow("A", a) + RunRow("B", b) + "</table>\n";
    if (!warning.empty())
        body += "<p class=\"warning\">warning: " + E(warning) + "</p>\n";
    body += "<p class=\"summary\">" + E(summary) + "</p>\n";
    std::size_t wanted = 0;
    body += PlotsSection(OverlayPlots(a, b, plotted, plotTimings, wanted), wanted);
    body += "<h2>Results</h2>\n<table>\n<tr><th>result</th><th>step</th><th>unit</th><th>A</th>"
            "<th>B</th><th>B − A</th><th>limits</th><th>verdict A</th><th>verdict B</th></tr>\n";
    for (const auto& row : listed)
    {
        // Each row needs a result on at least one side. When both have one, the limits shown are
        // those of run A.
        const auto& any = row.a ? *row.a : *row.b;
        // A verdict that turned to fail in run B is marked red and any other change yellow. A row
        // that failed in both runs has not changed and stays plain.
        const char* marked = row.b && row.b->verdict == "fail" && row.VerdictChanged()
                                 ? " class=\"r-fail\""
                             : row.VerdictChanged() ? " class=\"changed\""
                                                    : "";
        // A side without a result shows "-" for its value and its verdict.
        body += std::string("<tr") + marked + ">" + Cell(row.name) + Cell(row.where) +
                Cell(row.unit) + Cell(row.a ? row.a->value : "-", true) +
                Cell(row.b ? row.b->value : "-", true) + Cell(row.difference, true) +
                Cell(Limits(any)) + Cell(row.a ? row.a->verdict : "-") +
                Cell(row.b ? row.b->verdict : "-") + "</tr>\n";
    }
    body += "</table>\n";
    return Page("Comparison of run " + std::to_string(a.id) + " and run " + std::to_string(b.id),
                body);
}

std::string RenderTrendPage(const std::string& procedure, const Trend& trend)
{
    std::string body =
        "<table>\n<tr><th>run</th><th>started</th><th>DUT</th><th>station</th>"
        "<th>operator</th><th>verdict</th><th>file</th><th>procedure change</th></tr>\n";
    // procedureChanges runs parallel to runs and must have an entry for each of them.
    for (std::size_t i = 0; i < trend.runs.size(); ++i)
    {
        const auto& run = trend.runs[i];
        body += "<tr>" + Cell(std::to_string(run.id), true) + Cell(run.started) + Cell(run.dut) +
                Cell(run.station) + Cell(run.operatorName) + Cell(run.verdict) + Cell(run.file) +
                Cell(trend.procedureChanges[i]) + "</tr>\n";
    }
    body += "</table>\n";

    // The x axis: time since the first run, in a unit its span reads well in.
    std::vector<std::optional<double>> times;
    double span = 0;
    for (const auto& run : trend.runs)
    {
        times.push_back(SecondsBetween(trend.runs.front().started, run.started));
        // A run without a time counts as 0 and leaves the span as it is.
        span = std::max(span, times.back().value_or(0));
    }
    // Largest unit first, each used from two units on (minutes from 120 s). A span of 18000 s is
    // below two days but above two hours, so the axis runs in hours up to 5. The last entry starts
    // at 0 and catches every shorter span.
    const struct
    {
        double from, seconds;
        const char* unit;
    } scales[] = {{2 * 86400, 86400, "d"}, {2 * 3600, 3600, "h"}, {120, 60, "min"}, {0, 1, "s"}};
    double scale = 1;
    std::string unit = "s";
    for (const auto& s : scales)
        if (span >= s.from)
        {
            scale = s.seconds;
            unit = s.unit;
            break;
        }

    // Maps result name, function and label to an index in plots, so results that differ only in
    // loop values, repetition or occurrence share a plot.
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> plotOf;
    std::vector<Plot> plots;
    std::size_t wanted = 0;
    for (const auto& result : trend.results)
    {
        PlotSeries series;
        // The plot names the result; a series, where in the loops it was measured.
        series.name = result.loopValues;
        const auto add = [&](const std::string& text)
        { series.name += (series.name.empty() ? "" : ", ") + text; };
        // The first repetition and the first occurrence are not named, which keeps the usual
        // series names short.
        if (result.repetition > 1)
            add("repetition " + std::to_string(result.repetition));
        if (result.occurrence > 1)
            add("occurrence " + std::to_string(result.occurrence));
        // A result measured once outside any loop has nothing to tell it apart, so its series
        // takes the result's name.
        if (series.name.empty())
            series.name = result.name;
        // Entries without a finite number or without a known run time are left out of the plot,
        // but the table below still lists them.
        for (const auto& entry : result.entries)
            if (entry.result.number && std::isfinite(*entry.result.number) && times[entry.run])
                series.points.push_back({*times[entry.run] / scale, *entry.result.number,
                                         entry.result.verdict, entry.result.low,
                                         entry.result.high});
        // Comes before the plot is looked up, so a result without points neither creates a plot
        // nor counts as wanted.
        if (series.points.empty())
            continue;
        // For a new key, plots.size() is the index that its plot is about to take.
        auto [at, added] =
            plotOf.try_emplace({result.name, result.function, result.label}, plots.size());
        if (added)
        {
            // Past the cap the key stays in plotOf without a plot, so further series of the same
            // result do not raise the count again.
            if (++wanted > kMaxPlots)
                continue;
            Plot plot;
            plot.id = "trend:" + result.function + ":" + result.label + ":" + result.name;
            plot.title = result.name + " (" + (result.function.empty() ? "-" : result.function) +
                         (result.label.empty() ? "" : " " + result.label) + ") against run time";
            plot.xLabel = "time since run " + std::to_string(trend.runs.front().id);
            plot.xUnit = unit;
            plot.yLabel = result.name;
            plot.yUnit = result.unit;
            plots.push_back(std::move(plot));
        }
        // With 200 plots built, a key past the cap holds index 200, which is not below the size,
        // so its later series are dropped.
        if (at->second < plots.size())
            plots[at->second].series.push_back(std::move(series));
    }
    body += PlotsSection(plots, wanted);

    body += "<h2>Results</h2>\n<table>\n<tr><th>result</th><th>run</th><th>started</th>"
            "<th>DUT</th><th>value</th><th>unit</th><th>limits</th><th>verdict</th></tr>\n";
    for (const auto& result : trend.results)
        for (const auto& entry : result.entries)
        {
            const auto& run = trend.runs[entry.run];
            // Any failed value is marked here, while the comparison page marks a failure only
            // where the verdict changed.
            body += std::string("<tr") +
                    (entry.result.verdict == "fail" ? " class=\"r-fail\"" : "") + ">" +
                    Cell(result.Title()) + Cell(std::to_string(run.id), true) + Cell(run.started) +
                    Cell(run.dut) + Cell(entry.result.value, true) + Cell(entry.result.unit) +
                    Cell(Limits(entry.result)) + Cell(entry.result.verdict) + "</tr>\n";
        }
    body += "</table>\n";
    return Page("Trend of " + procedure, body);
}

} // namespace Tollmark::Varnock::Runtime
