// The pieces the run report is made of: the page's output and plot budget,
// the small HTML helpers every section uses, and one function per section
// (each in a file of its own). Internal to the report.
#pragma once

#include "runtime/results/Report.h"
#include "runtime/results/RunSetup.h"
#include "runtime/results/SvgPlot.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime::ReportParts
{

// Rows beyond these are left to the database and results.csv.
inline constexpr std::size_t kMaxTableRows = 5000;
inline constexpr std::size_t kMaxPlots = 200;
// A plot draws this many series at most; a loop plot looks at this many of
// a result's loop variables.
inline constexpr std::size_t kMaxSeries = 12;
inline constexpr std::size_t kMaxLoopVariables = 8;
inline constexpr std::size_t kMaxTraceColumns = 16;
// The plots of a report take this much HTML at most, whatever the run.
inline constexpr std::size_t kPlotBytes = 12 << 20;
// Loop plots draw markers while they have few points; trace plots too.
inline constexpr std::size_t kMaxMarkedPoints = 300;
inline constexpr std::size_t kMaxMarkedTracePoints = 100;

// The report's HTML as it is made, handed on in pieces of about 64 KiB.
class HtmlOut
{
public:
    explicit HtmlOut(const std::function<void(std::string_view)>& write) : write_(write) {}
    HtmlOut& operator+=(std::string_view text);
    void Flush();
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
    // Draws into `out` (the page or a section held back for later).
    void Draw(std::string& out, const Plot& plot);
    std::size_t Drawn() const { return drawn_; }
    std::size_t& Skipped() { return skipped_; }
    // The count of each section starts at 0; the bytes are the page's.
    void NextSection() { drawn_ = skipped_ = 0; }

private:
    std::size_t drawn_ = 0, skipped_ = 0, bytes_ = 0;
};

std::string E(const std::string& text);
// The verdict as a badge: coloured when it is a known word, shown as text.
std::string VerdictBadge(const std::string& verdict);
std::string RowClass(const std::string& verdict);
// A table row; a cell that starts with <td or <th is taken as it is.
std::string RowHtml(const std::vector<std::string>& cells, const std::string& rowClass = "");
void Row(HtmlOut& html, const std::vector<std::string>& cells, const std::string& rowClass = "");
std::string Num(const std::string& text);
std::string Seconds(const std::optional<double>& seconds);
std::string Bound(const std::optional<double>& value);
// A step as the report names it: its test-step id and label.
std::string StepId(std::int64_t testStepId, const std::string& label);
// The test-step id (and label) of a result's step, "" for one of the whole run.
std::string StepIndex(const ArchivedResult& result);
// "Function#7" → "Function".
std::string FunctionOf(const ArchivedResult& result);
std::string SkippedNote(std::size_t skipped);
std::string ThinnedNote(std::size_t seen, std::size_t drawn);
// A <details> section: its summary line, open or folded.
std::string DetailsOpen(const std::string& summary, const std::string& id, bool open = false);
// Whether a run's steps are named with their repetition.
bool Repeated(RunArchive& archive, std::int64_t runId);

extern const char* const kStyle;

// The sections, in the order of the page.
void RenderHeader(HtmlOut& html, const ArchivedRun& run, const RunSetup& setup);
void RenderLimitSummary(HtmlOut& html, RunArchive& archive, std::int64_t runId,
                        const RunSetup& setup);
void RenderFlagged(HtmlOut& html, RunArchive& archive, std::int64_t runId);
void RenderResultPlots(HtmlOut& html, RunArchive& archive, const ArchivedRun& run,
                       PlotBudget& budget, bool plotTimings);
void RenderTraces(HtmlOut& html, RunArchive& archive, std::int64_t runId, PlotBudget& budget);
void RenderResultsTable(HtmlOut& html, RunArchive& archive, std::int64_t runId);
void RenderSilentSteps(HtmlOut& html, RunArchive& archive, std::int64_t runId);
void RenderTimings(HtmlOut& html, RunArchive& archive, std::int64_t runId);

} // namespace Tollmark::Varnock::Runtime::ReportParts
