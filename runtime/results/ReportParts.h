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
#include <optional>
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

extern const char* const kStyle;

// The sections that read every result and step: each takes the rows of one
// pass over the results and one over the steps (in that order), holding no
// more than its capped tables, and renders once both are done.
struct LimitTally
{
    LimitTally(std::string subject, std::string expects, std::string appliesTo);
    void Take(const ArchivedResult& r);

    std::string subject, expects, appliesTo;
    std::size_t judged = 0, pass = 0, fail = 0, inconclusive = 0, error = 0;
    // The value closest to (or furthest past) its bound, and that distance.
    std::optional<double> worstMargin;
    std::string worstValue, worstMarginText, worstStep, unit;
};

class LimitSummary
{
public:
    explicit LimitSummary(const RunSetup& setup);
    void TakeResult(const ArchivedResult& r);
    void Render(HtmlOut& html) const;

private:
    const RunSetup& setup_;
    std::vector<LimitTally> tallies_;
    std::map<std::string, std::size_t> byBounds_; // a run without its setup
};

// What did not pass: steps first, then results, named once the run is known
// to be repeated or not.
class FlaggedList
{
public:
    void TakeResult(const ArchivedResult& r);
    void TakeStep(const ArchivedStep& s);
    void Render(HtmlOut& html, bool repeated) const;

private:
    std::vector<ArchivedStep> steps_;
    std::vector<ArchivedResult> results_;
    std::size_t more_ = 0;
};

// The results table (timings apart), the steps without results and the timings.
class RunTables
{
public:
    RunTables();
    void TakeResult(const ArchivedResult& r);
    void TakeStep(const ArchivedStep& s);
    void RenderResults(HtmlOut& html) const;
    void RenderSilentSteps(HtmlOut& html, bool repeated) const;
    void RenderTimings(HtmlOut& html) const;

private:
    struct Timing
    {
        std::size_t count = 0;
        double total = 0, longest = 0;
    };
    struct Rows
    {
        std::string html;
        std::size_t shown = 0, total = 0;
    };
    void Add(Rows& rows, const ArchivedResult& r);
    Rows results_, timings_;
    std::vector<std::int64_t> withResults_; // ids of the steps that have results
    bool sorted_ = false;
    std::vector<ArchivedStep> silent_;
    std::size_t silentCount_ = 0;
    std::map<std::string, Timing> byFunction_;
};

// The sections, in the order of the page.
void RenderHeader(HtmlOut& html, const ArchivedRun& run, const RunSetup& setup);
void RenderResultPlots(HtmlOut& html, RunArchive& archive, const ArchivedRun& run,
                       PlotBudget& budget, bool plotTimings, bool repeated);
void RenderTraces(HtmlOut& html, RunArchive& archive, std::int64_t runId, PlotBudget& budget);

} // namespace Tollmark::Varnock::Runtime::ReportParts
