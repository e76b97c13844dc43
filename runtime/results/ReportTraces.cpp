// The report's trace plots: every numeric column of a trace against its
// first (AM/AM: Pout against Pin), and a trace kind saved more than once
// (AM/AM before and after DPD) overlaid in one plot, a series per copy.
#include "runtime/results/ReportParts.h"
#include "runtime/results/ThinnedSeries.h"
#include "runtime/results/Verdict.h"

#include <algorithm>
#include <optional>

namespace Tollmark::Varnock::Runtime::ReportParts
{
namespace
{

// The copies of one trace kind a plot overlays.
constexpr std::size_t kMaxCopies = 8;

// Splits one line at the commas outside quotes: 1,"a,b",,2 gives four fields, 1 then a,b then an
// empty one then 2. A carriage return outside quotes is dropped, so files with Windows line ends
// leave none in the last heading.
std::vector<std::string> SplitCsvLine(const std::string& line)
{
    // Starting with one empty field keeps back() valid from the first character and means that the
    // result is never empty, which ReadColumns needs to recognise that it has its headings.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted)
        {
            // A doubled quote inside a quoted field stands for one quote. It must be tested before
            // the closing quote, or the first of the pair would end the field.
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
    // The last bracket is the unit, so "Gain [rel] [dB]" gives "Gain [rel]" and "dB". A heading
    // that does not end in a bracket is all name.
    const auto open = heading.rfind(" [");
    if (open == std::string::npos || heading.empty() || heading.back() != ']')
        return {heading, ""};
    // The 3 takes off the space and the two brackets: "Pout [dBm]" has 10 characters and the space
    // at 4, so the unit starts at 6 and is 10 - 4 - 3 = 3 long.
    return {heading.substr(0, open), heading.substr(open + 2, heading.size() - open - 3)};
}

// One saved copy of a trace. headings[0] is the x axis and columns[i] belongs to headings[i + 1];
// with fewer than two headings there are no columns.
struct TraceColumns
{
    std::string copy; // the file it was saved as
    std::vector<std::string> headings;
    std::vector<ThinnedSeries> columns;
};

// Every numeric column after the first against the first, read line by line.
TraceColumns ReadColumns(const ArchivedTrace& trace)
{
    TraceColumns read;
    const auto slash = trace.file.find_last_of('/');
    read.copy = slash == std::string::npos ? trace.file : trace.file.substr(slash + 1);
    std::string_view content = trace.content;
    while (!content.empty())
    {
        const auto end = content.find('\n');
        const std::string line(content.substr(0, end));
        // Steps past the line and its newline. A last line without a newline takes the whole rest,
        // which ends the loop.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = SplitCsvLine(line);
        // The first line that is neither blank nor a comment holds the headings. Both lists are
        // cut to the x column and kMaxTraceColumns others, and further columns of the file are
        // ignored.
        if (read.headings.empty())
        {
            read.headings = fields;
            read.headings.resize(std::min(read.headings.size(), kMaxTraceColumns + 1));
            read.columns.resize(read.headings.size() > 1 ? read.headings.size() - 1 : 0);
            continue;
        }
        // Without a numeric x the row has no place in a plot and is skipped as a whole.
        const auto x = fields.empty() ? std::nullopt : ParseNumber(fields[0]);
        if (!x)
            continue;
        // A short row feeds the columns it reaches, and a cell that is not a number skips only its
        // own column. With three headings, the row 1,abc,5 adds nothing to the first column and
        // the point (1, 5) to the second, so columns can differ in length.
        for (std::size_t c = 0; c < read.columns.size() && c + 1 < fields.size(); ++c)
            if (const auto y = ParseNumber(fields[c + 1]))
                read.columns[c].Add({*x, *y, "", {}, {}});
    }
    return read;
}

// The copies of one trace name, drawn when the next name begins.
class TraceKind
{
public:
    explicit TraceKind(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    // Keeps the first eight copies. Later ones are not even parsed, only counted for the note: ten
    // copies give eight series and "2 further copies not drawn".
    void Add(const ArchivedTrace& trace)
    {
        if (copies_.size() == kMaxCopies)
            return void(++hidden_);
        copies_.push_back(ReadColumns(trace));
    }
    // Draws one plot for each y column of the first copy and overlays the other copies on it by
    // heading. The first copy also names the x axis, and a column found only in later copies gets
    // no plot.
    void Render(HtmlOut& html, PlotBudget& budget)
    {
        if (copies_.empty())
            return;
        const auto& first = copies_.front();
        // Having a column implies at least two headings, so headings[0] and headings[c + 1] below
        // exist.
        if (first.columns.empty())
            return;
        const auto [xName, xUnit] = NameAndUnit(first.headings[0]);
        for (std::size_t c = 0; c < first.columns.size(); ++c)
        {
            const auto heading = first.headings[c + 1];
            Plot plot;
            std::size_t seen = 0, drawn = 0;
            bool thinned = false;
            for (const auto& copy : copies_)
            {
                // A copy is overlaid on the column of the same heading.
                if (copy.headings.size() < 2)
                    continue;
                // The search starts behind the x heading, so a y column is not matched to a copy's
                // x axis. Copies may have their columns in another order: a heading found at
                // position 3 is columns[2].
                const auto at = std::find(copy.headings.begin() + 1, copy.headings.end(), heading);
                if (at == copy.headings.end())
                    continue;
                const auto& column =
                    copy.columns[static_cast<std::size_t>(at - copy.headings.begin()) - 1];
                // Fewer than two points make no curve, so this copy is left out of the plot.
                if (column.Seen() < 2)
                    continue;
                // With several copies the file name tells the series apart, even if only one of
                // them has this column; a lone copy is named after the quantity.
                plot.series.push_back({copies_.size() > 1 ? copy.copy : NameAndUnit(heading).first,
                                       column.Points(false)});
                seen += column.Seen();
                drawn += plot.series.back().points.size();
                thinned = thinned || column.Thinned();
            }
            if (plot.series.empty())
                continue;
            // Asked only once there is something to draw, so columns without data neither use up
            // the budget nor count as skipped.
            if (!budget.Room())
            {
                ++budget.Skipped();
                continue;
            }
            const auto [yName, yUnit] = NameAndUnit(heading);
            plot.id = "trace:" + name_ + ":" + yName;
            plot.title =
                name_ + ": " + yName + " against " + xName +
                (plot.series.size() > 1 ? " (" + std::to_string(plot.series.size()) + " copies)"
                                        : "");
            plot.xLabel = xName;
            plot.xUnit = xUnit;
            plot.yLabel = yName;
            plot.yUnit = yUnit;
            // Points are marked only if no series was thinned and all copies together stay within
            // the limit, so the sum decides and not the longest series.
            plot.markers = !thinned && seen <= kMaxMarkedTracePoints;
            plot.note = ThinnedNote(seen, drawn);
            if (hidden_ > 0)
                plot.note += (plot.note.empty() ? "" : "; ") + std::to_string(hidden_) +
                             " further copies not drawn";
            std::string svg;
            budget.Draw(svg, plot);
            html += svg;
        }
    }

private:
    std::string name_;
    std::vector<TraceColumns> copies_;
    std::size_t hidden_ = 0;
};

} // namespace

// Draws the traces while they are read, holding the copies of one name at a time. This needs
// traces of the same name to come one after another; a name that came back later would get a
// second set of plots with the same ids.
void RenderTraces(HtmlOut& html, RunArchive& archive, std::int64_t runId, PlotBudget& budget)
{
    html += "<h2 id=\"traces\">Traces</h2>\n<div class=\"plots\">\n";
    std::optional<TraceKind> kind;
    archive.EachTrace(
        runId,
        [&](const ArchivedTrace& trace)
        {
            if (kind && kind->Name() != trace.name)
            {
                kind->Render(html, budget);
                kind.reset();
            }
            if (!kind)
                kind.emplace(trace.name);
            kind->Add(trace);
            return true;
        },
        true);
    // No further name follows the last kind to trigger its drawing, so it is drawn here.
    if (kind)
        kind->Render(html, budget);
    html += "</div>\n";
    // Skipped plots count too: if there was something to draw but no room, this sentence would be
    // wrong, and the note below speaks instead.
    if (budget.Drawn() == 0 && budget.Skipped() == 0)
        html += "<p>No trace with two or more numeric columns.</p>\n";
    html += SkippedNote(budget.Skipped());
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
