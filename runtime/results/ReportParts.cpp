// The run report's output, plot budget, HTML helpers and style sheet.
#include "runtime/results/ReportParts.h"

#include "runtime/results/Verdict.h"

#include <cstdio>

namespace Tollmark::Varnock::Runtime::ReportParts
{

// The v- and r- classes have to match what VerdictBadge and RowClass put out. The long :not rule
// is for a verdict without a known class: .verdict sets white text, which would vanish on the page
// without a coloured background.
const char* const kStyle = R"css(
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin: 1em 0 0.3em; }
table { border-collapse: collapse; font-size: 0.9em; margin-bottom: 0.6em; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f3f3f3; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.verdict { font-weight: bold; padding: 2px 10px; border-radius: 4px; color: #fff; }
.v-pass { background: #2ca02c; } .v-fail, .v-error { background: #d62728; }
.v-inconclusive { background: #ff7f0e; } .v-aborted { background: #555; }
.verdict:not(.v-pass):not(.v-fail):not(.v-error):not(.v-inconclusive):not(.v-aborted) { color: #222; border: 1px solid #999; }
tr.r-fail td, tr.r-error td { background: #fde0e0; } tr.r-inconclusive td { background: #fff0dd; }
.header-tables { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
.plots { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
svg.plot { background: #fff; border: 1px solid #ddd; font-size: 11px; }
svg.plot .plot-title { font-size: 13px; font-weight: bold; }
svg.plot .axis-label { font-size: 12px; }
details { margin: 0.8em 0; } summary { cursor: pointer; font-weight: bold; }
.note { color: #666; font-size: 0.9em; }
code { font-size: 0.9em; }
)css";

// The size is checked after appending, so a long text goes out whole and a piece can be larger
// than kPiece.
HtmlOut& HtmlOut::operator+=(std::string_view text)
{
    buffer_ += text;
    if (buffer_.size() >= kPiece)
        Flush();
    return *this;
}

// Has to be called once after the last append, since nothing else hands on a remainder shorter
// than kPiece. Moving the length to written_ as the buffer empties keeps Size() the total of the
// page.
void HtmlOut::Flush()
{
    written_ += buffer_.size();
    write_(buffer_);
    buffer_.clear();
}

// Does not check the budget: callers ask Room() first. As the size is known only after rendering,
// the last plot let in may take the total past kPlotBytes.
void PlotBudget::Draw(std::string& out, const Plot& plot)
{
    const auto svg = RenderSvg(plot);
    bytes_ += svg.size();
    ++drawn_;
    out += svg;
    out += "\n";
}

std::string E(const std::string& text)
{
    return EscapeHtml(text);
}

std::string VerdictBadge(const std::string& verdict)
{
    if (verdict.empty())
        return "";
    // The class comes from KnownVerdictClass and the shown text from the verdict itself, so an
    // unknown word still appears, only without a colour.
    const auto known = KnownVerdictClass(verdict);
    return "<span class=\"verdict" + (known.empty() ? "" : " v-" + known) + "\">" + E(verdict) +
           "</span>";
}

std::string RowClass(const std::string& verdict)
{
    const auto known = KnownVerdictClass(verdict);
    return known.empty() ? "" : "r-" + known;
}

// Cells are HTML and go in unescaped, so the caller escapes them. One that starts with <td or <th
// must bring its closing tag too.
std::string RowHtml(const std::vector<std::string>& cells, const std::string& rowClass)
{
    std::string row = rowClass.empty() ? "<tr>" : "<tr class=\"" + rowClass + "\">";
    for (const auto& cell : cells)
        row +=
            cell.rfind("<td", 0) == 0 || cell.rfind("<th", 0) == 0 ? cell : "<td>" + cell + "</td>";
    return row + "</tr>\n";
}

void Row(HtmlOut& html, const std::vector<std::string>& cells, const std::string& rowClass)
{
    html += RowHtml(cells, rowClass);
}

// Starts with <td so that RowHtml keeps the class; the text must already be escaped.
std::string Num(const std::string& text)
{
    return "<td class=\"num\">" + text + "</td>";
}

std::string Seconds(const std::optional<double>& seconds)
{
    if (!seconds)
        return "";
    char text[32];
    // 1.5 becomes "1.500 s"; a number too long for the buffer is cut off by snprintf.
    std::snprintf(text, sizeof text, "%.3f s", *seconds);
    return text;
}

std::string Bound(const std::optional<double>& value)
{
    return value ? FormatNumber(*value) : "";
}

std::string StepId(std::int64_t testStepId, const std::string& label)
{
    // Plain text, 7 and "Cal" giving "7 Cal"; whoever puts it on the page escapes it, as StepIndex
    // does.
    return std::to_string(testStepId) + (label.empty() ? "" : " " + label);
}

std::string StepIndex(const ArchivedResult& result)
{
    // stepIndex only tells whether the result belongs to a step; the text is made from testStepId.
    return result.stepIndex ? E(StepId(result.testStepId, result.stepLabel)) : "";
}

std::string FunctionOf(const ArchivedResult& result)
{
    // Without a '#', find gives npos and substr returns the whole tag.
    return result.resultTag.substr(0, result.resultTag.find('#'));
}

std::string SkippedNote(std::size_t skipped)
{
    // The limit is per kind because NextSection resets the count of plots, while the bytes add up
    // over the page.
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

std::string DetailsOpen(const std::string& summary, const std::string& id, bool open)
{
    // Leaves the element open: the caller writes the content and the closing tag.
    return "<details id=\"" + E(id) + "\"" + (open ? " open" : "") + "><summary>" + E(summary) +
           "</summary>\n";
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
