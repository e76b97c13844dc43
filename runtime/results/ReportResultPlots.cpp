// The report's plots of numeric results: one plot per result of a block
// against each loop variable, with one series per test step that measured it
// (before and after DPD side by side), a Δ table per loop value between those
// steps, and for a result measured several times in one loop iteration (DPD
// updates, repeats) a plot against its occurrence, one series per loop value.
// Read in one pass, a result's rows after one another; every plot and table
// holds a bounded number of points and rows, however long the run.
#include "runtime/results/Comparison.h"
#include "runtime/results/LoopValues.h"
#include "runtime/results/ReportParts.h"
#include "runtime/results/ThinnedSeries.h"
#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace Tollmark::Varnock::Runtime::ReportParts
{
namespace
{

using Units = std::map<std::string, std::string>;

// The steps of one result a group tells apart, and the rows of a Δ table.
constexpr std::size_t kMaxSteps = 16;
constexpr std::size_t kMaxDeltaRows = 500;
// Loop iterations of one step whose occurrences are counted.
constexpr std::size_t kMaxIterations = 4096;

// A test step that measured the group's result. mostOccurrences is the highest occurrence number
// seen within one loop iteration; above 1 it brings a convergence plot and puts the occurrence
// into the series names.
struct StepOfGroup
{
    std::int64_t testStepId = 0;
    std::string label, function;
    std::int64_t mostOccurrences = 0;
    std::string Name() const
    {
        // Label "Cal" with id 7 gives "Cal (#7)"; without a label, function "Measure" gives
        // "Measure #7". The id keeps two steps with the same label apart.
        return label.empty() ? function + " #" + std::to_string(testStepId)
                             : label + " (#" + std::to_string(testStepId) + ")";
    }
};

// One line of a plot. In a loop plot, step is an index into steps_ and others holds the loop
// variables that are not on the x axis. In a convergence plot, others holds the whole loop-values
// text, and step and occurrence stay at 0 and 1 without being read.
struct Series
{
    std::size_t step = 0;
    std::int64_t repetition = 0, occurrence = 1;
    std::string others;
    ThinnedSeries points;
};

// A loop variable that may become an x axis. It is drawn only if its value changed between rows
// and was a finite number in every row that had it, which is known only after the last row; until
// then its points are collected regardless.
struct Candidate
{
    std::string variable;
    std::optional<double> first;
    bool changes = false, everyRowNumeric = true;
    std::vector<Series> series;
    std::size_t hiddenPoints = 0;
};

// With Frequency in MHz and no unit for Power, "Frequency=1920;Power=5" becomes "Frequency=1920
// MHz, Power=5". The result is not escaped.
std::string LoopText(const std::string& loopValues, const Units& units)
{
    std::string text;
    for (const auto& [variable, value] : SplitLoopValues(loopValues))
    {
        const auto unit = units.find(variable);
        text += (text.empty() ? "" : ", ") + variable + "=" + value +
                (unit == units.end() ? "" : " " + unit->second);
    }
    return text;
}

// A difference of two levels in dBc or dBm is in dB.
std::string DeltaUnit(const std::string& unit)
{
    return unit == "dBc" || unit == "dBm" || unit == "dBW" ? "dB" : unit;
}

// Collects the rows of one result (block and name) and turns them into loop plots, a Δ table and
// convergence plots. Rows must come with those of a step together: Add sees a step's end by the
// next step's id and draws its convergence plot then, while loop plots and the Δ table wait for
// Render, which is called once after the last row.
class ResultGroup
{
public:
    // Takes only the block, name and unit from the first row; the caller still has to Add that
    // row. The units are held by reference and must outlive the group.
    ResultGroup(const ArchivedResult& first, const Units& units, bool repeated)
        : block_(first.block), name_(first.name), unit_(first.unit), units_(units),
          repeated_(repeated)
    {
    }
    bool Holds(const ArchivedResult& r) const { return r.block == block_ && r.name == name_; }

    void Add(const ArchivedResult& r, PlotBudget& budget, std::string& convergence)
    {
        // Only the latest step is compared, so a step whose rows were split up would be entered
        // twice. Once overflow_ is set it stays set, and later rows are merely counted.
        if (!overflow_ && (steps_.empty() || steps_.back().testStepId != r.testStepId))
        {
            // Must come before the push_back: EndStep takes steps_.back() as the step that has
            // just finished.
            EndStep(budget, convergence);
            // With 16 steps held, the 17th sets the flag; the 16th has had its convergence plot
            // drawn by the line above.
            overflow_ = steps_.size() == kMaxSteps;
            if (!overflow_)
                steps_.push_back({r.testStepId, r.stepLabel, FunctionOf(r), 0});
        }
        if (overflow_)
            return void(++hiddenRows_);
        const auto step = steps_.size() - 1;
        auto& count = occurrences_[{r.repetition, r.loopValues}];
        if (occurrences_.size() > kMaxIterations)
            occurrences_.clear(); // too many iterations to count: each its first
        const auto occurrence = ++count;
        steps_.back().mostOccurrences = std::max(steps_.back().mostOccurrences, occurrence);
        AddToLoopPlots(r, step, occurrence);
        AddToDelta(r, step);
        AddToConvergence(r, occurrence);
    }

    void Render(std::string& html, PlotBudget& budget, std::string& convergence,
                std::string& deltas)
    {
        // No further row will end the last step, so it is ended here. After an overflow, Add has
        // already done it.
        if (!overflow_)
            EndStep(budget, convergence);
        // Gathered apart from the page so that the note on hidden values appears only if this
        // result has a plot to go with it.
        std::string plots;
        for (auto& candidate : candidates_)
            if (candidate.changes && candidate.everyRowNumeric)
                RenderLoopPlot(candidate, plots, budget);
        if (hiddenRows_ > 0 && !plots.empty())
            plots += "<p class=\"note\">" + E(name_) + ": " + std::to_string(hiddenRows_) +
                     " values of further test steps not drawn (" + std::to_string(kMaxSteps) +
                     " steps at most).</p>\n";
        html += plots;
        RenderDelta(deltas);
    }

private:
    // Each row gives a point to every loop variable it has: "Frequency=1920;Power=5" adds x=1920
    // to the Frequency candidate in the series "Power=5", and x=5 to the Power candidate in the
    // series "Frequency=1920".
    void AddToLoopPlots(const ArchivedResult& r, std::size_t step, std::int64_t occurrence)
    {
        const auto values = SplitLoopValues(r.loopValues);
        for (const auto& [variable, value] : values)
        {
            auto* candidate = CandidateOf(variable);
            if (!candidate)
                continue;
            const auto x = ParseNumber(value);
            // One such value rules the variable out as an axis for the whole group; the row's
            // other variables still get their points.
            if (!x || !std::isfinite(*x))
            {
                candidate->everyRowNumeric = false;
                continue;
            }
            // Comparing with the first value is enough: if no later value differs from it, all are
            // equal.
            if (!candidate->first)
                candidate->first = *x;
            else if (*candidate->first != *x)
                candidate->changes = true;
            std::string others;
            for (const auto& [v, otherValue] : values)
                if (v != variable)
                    others += (others.empty() ? "" : ", ") + v + "=" + otherValue;
            auto* series = SeriesOf(*candidate, step, r.repetition, others, occurrence);
            // r.number is dereferenced without a check because RenderResultPlots passes on only
            // rows with a finite number.
            if (series)
                series->points.Add({*x, *r.number, r.verdict, r.low, r.high});
            else
                ++candidate->hiddenPoints;
        }
    }

    // The pointer leads into candidates_ and holds only until the next push_back, so it is used up
    // before the next variable is looked up. Beyond kMaxLoopVariables the result is null and the
    // variable gets no plot.
    Candidate* CandidateOf(const std::string& variable)
    {
        for (auto& candidate : candidates_)
            if (candidate.variable == variable)
                return &candidate;
        if (candidates_.size() == kMaxLoopVariables)
            return nullptr;
        candidates_.push_back({variable, {}, false, true, {}, 0});
        return &candidates_.back();
    }

    // A series is one combination of step, repetition, other loop values and occurrence, so a line
    // joins only points that differ in the plotted variable. The first kMaxSeries combinations to
    // arrive are kept; for a later one the result is null and the caller counts the point as
    // hidden.
    static Series* SeriesOf(Candidate& c, std::size_t step, std::int64_t repetition,
                            const std::string& others, std::int64_t occurrence)
    {
        for (auto& s : c.series)
            if (s.step == step && s.repetition == repetition && s.others == others &&
                s.occurrence == occurrence)
                return &s;
        if (c.series.size() == kMaxSeries)
            return nullptr;
        c.series.push_back({step, repetition, occurrence, others, ThinnedSeries()});
        return &c.series.back();
    }

    // A row of the table is one repetition and loop-values text. deltaRowOf_ finds its index,
    // while deltaRows_ keeps the order in which the rows first came.
    void AddToDelta(const ArchivedResult& r, std::size_t step)
    {
        const std::pair<std::int64_t, std::string> key{r.repetition, r.loopValues};
        auto found = deltaRowOf_.find(key);
        if (found == deltaRowOf_.end())
        {
            if (deltaRows_.size() == kMaxDeltaRows)
                return void(++hiddenDeltaRows_);
            found = deltaRowOf_.emplace(key, deltaRows_.size()).first;
            deltaRows_.push_back({key, {}});
        }
        auto& values = deltaRows_[found->second].second;
        // Pads the steps that have no value here: a row first seen at step index 2 gets three
        // entries, the first two empty. The max keeps the vector from ever shrinking.
        values.resize(std::max(values.size(), step + 1));
        values[step] = r.value; // the last of its occurrences: the value the step ended with
    }

    // Gathers the current step only, one series per repetition and loop-values text, with the
    // occurrence as x. When kMaxSeries are taken, points of further loop values are just counted
    // for the plot's note.
    void AddToConvergence(const ArchivedResult& r, std::int64_t occurrence)
    {
        const std::pair<std::int64_t, std::string> key{r.repetition, r.loopValues};
        auto found = convergenceOf_.find(key);
        if (found == convergenceOf_.end())
        {
            if (convergence_.size() == kMaxSeries)
                return void(++hiddenConvergence_);
            found = convergenceOf_.emplace(key, convergence_.size()).first;
            convergence_.push_back({0, r.repetition, 1, r.loopValues, ThinnedSeries()});
        }
        convergence_[found->second].points.Add(
            {static_cast<double>(occurrence), *r.number, r.verdict, r.low, r.high});
    }

    // A step's occurrences are known once its rows have been read.
    void EndStep(PlotBudget& budget, std::string& out)
    {
        // The first call for a group finds no step yet. A step that measured once per loop
        // iteration gets no plot, as each line would be a single point.
        if (!steps_.empty() && steps_.back().mostOccurrences > 1 && !convergence_.empty())
        {
            if (!budget.Room())
                ++budget.Skipped();
            else
            {
                const auto& step = steps_.back();
                Plot plot;
                plot.id =
                    "convergence:" + block_ + ":" + std::to_string(step.testStepId) + ":" + name_;
                plot.title = name_ + " by occurrence (" + block_ + ", " + step.Name() + ")";
                plot.xLabel = "occurrence in the loop iteration";
                plot.yLabel = name_;
                plot.yUnit = unit_;
                std::size_t drawn = 0;
                for (auto& s : convergence_)
                {
                    // For a convergence series, others is the full loop-values text, so the label
                    // names the whole iteration.
                    std::string label = LoopText(s.others, units_);
                    if (repeated_)
                        label += (label.empty() ? "" : ", ") + std::string("repetition ") +
                                 std::to_string(s.repetition);
                    plot.series.push_back({label.empty() ? name_ : label, s.points.Points(true)});
                    drawn += plot.series.back().points.size();
                }
                plot.markers = drawn <= kMaxMarkedPoints;
                if (hiddenConvergence_ > 0)
                    plot.note = std::to_string(hiddenConvergence_) +
                                " points of further loop values not drawn";
                budget.Draw(out, plot);
            }
        }
        // Done whether or not a plot was drawn: the next step starts counting from 1 and must not
        // inherit this one's points.
        convergence_.clear();
        convergenceOf_.clear();
        occurrences_.clear();
        hiddenConvergence_ = 0;
    }

    // Names only what tells the series of this plot apart: two steps and Power=5 might give "Cal
    // (#7), Power=5", while a single step is left to the title. It needs the final number of steps
    // and their mostOccurrences, so it is called from Render and not while rows arrive.
    std::string SeriesName(const Series& s) const
    {
        std::string label;
        const auto add = [&](const std::string& text)
        { label += (label.empty() ? "" : ", ") + text; };
        if (steps_.size() > 1)
            add(steps_[s.step].Name());
        if (repeated_)
            add("repetition " + std::to_string(s.repetition));
        if (!s.others.empty())
            add(LoopText(s.others, units_));
        if (steps_[s.step].mostOccurrences > 1)
            add("occurrence " + std::to_string(s.occurrence));
        return label.empty() ? name_ : label;
    }

    void RenderLoopPlot(Candidate& candidate, std::string& out, PlotBudget& budget)
    {
        // A plot without room is counted and not built; the count ends up in the note under the
        // section.
        if (!budget.Room())
            return void(++budget.Skipped());
        Plot plot;
        plot.id = "loop:" + block_ + ":" + name_ + ":" + candidate.variable;
        plot.title = name_ + " against " + candidate.variable + " (" + block_ +
                     (steps_.size() == 1 ? ", " + steps_.front().Name() : "") + ")";
        plot.xLabel = candidate.variable;
        const auto unit = units_.find(candidate.variable);
        plot.xUnit = unit == units_.end() ? "" : unit->second;
        plot.yLabel = name_;
        plot.yUnit = unit_;
        std::size_t seen = 0, drawn = 0;
        bool thinned = false;
        // In the order of the steps, then of their loops.
        std::stable_sort(candidate.series.begin(), candidate.series.end(),
                         [](const Series& a, const Series& b)
                         {
                             // tie compares the fields in turn. The other loop values are compared
                             // as text, so "Power=10" comes before "Power=5".
                             return std::tie(a.step, a.repetition, a.others, a.occurrence) <
                                    std::tie(b.step, b.repetition, b.others, b.occurrence);
                         });
        for (auto& s : candidate.series)
        {
            plot.series.push_back({SeriesName(s), s.points.Points(true)});
            seen += s.points.Seen();
            drawn += plot.series.back().points.size();
            thinned = thinned || s.points.Thinned();
        }
        // Markers would suggest that each measured value is shown, so they are left out once any
        // series is thinned, and also when there are too many points to tell apart.
        plot.markers = !thinned && drawn <= kMaxMarkedPoints;
        plot.note = ThinnedNote(seen, drawn);
        if (candidate.hiddenPoints > 0)
            plot.note += (plot.note.empty() ? "" : "; ") + std::to_string(candidate.hiddenPoints) +
                         " points of further series not drawn (" + std::to_string(kMaxSeries) +
                         " series at most)";
        budget.Draw(out, plot);
    }

    // Per loop value, each step's value and the last step's less the first's.
    void RenderDelta(std::string& out) const
    {
        // A difference needs two steps; a result of a single step has no table.
        if (steps_.size() < 2)
            return;
        std::string rows;
        std::size_t shown = 0;
        for (const auto& [key, values] : deltaRows_)
        {
            std::size_t present = 0;
            for (const auto& v : values)
                present += v.empty() ? 0 : 1;
            // A loop value that only one step measured has nothing to compare. If this holds for
            // all rows, not even the heading is written.
            if (present < 2)
                continue;
            ++shown;
            std::string row = "<tr><td>" + E(LoopText(key.second, units_)) +
                              (repeated_ ? E(", repetition " + std::to_string(key.first)) : "") +
                              "</td>";
            std::string first, last;
            for (std::size_t step = 0; step < steps_.size(); ++step)
            {
                // The vector reaches only to the last step that measured this loop value, so later
                // steps read as empty and show "-".
                const auto value = step < values.size() ? values[step] : "";
                row += Num(value.empty() ? "-" : E(value));
                // The first value found stays in first and each later one replaces last: "-40", ""
                // and "-45" leave -40 and -45. At least two are present here, so both end up set.
                if (!value.empty())
                    (first.empty() ? first : last) = value;
            }
            row += Num(E(RoundedDifference(first, last)));
            rows += row + "</tr>\n";
        }
        if (shown == 0)
            return;
        std::string head = "<h3>" + E(name_ + " (" + block_ + ")") +
                           "</h3>\n<table class=\"delta\" data-result=\"" + E(name_) +
                           "\"><tr><th>loop</th>";
        for (const auto& step : steps_)
            head +=
                "<th>" + E(step.Name()) + (unit_.empty() ? "" : " [" + E(unit_) + "]") + "</th>";
        // The steps' columns keep the measured unit and only this one takes the unit of a
        // difference: dBm values have their Δ in dB.
        head += "<th>Δ last − first" + (unit_.empty() ? "" : " [" + E(DeltaUnit(unit_)) + "]") +
                "</th></tr>\n";
        out += head + rows + "</table>\n";
        if (hiddenDeltaRows_ > 0)
            out += "<p class=\"note\">" + std::to_string(hiddenDeltaRows_) +
                   " more loop values are in the results table and the database.</p>\n";
    }

    std::string block_, name_, unit_;
    // Refers to the map in RenderResultPlots, which lives longer than any group.
    const Units& units_;
    bool repeated_;
    std::vector<StepOfGroup> steps_;
    bool overflow_ = false; // more steps than a plot tells apart: the rest are left out
    std::size_t hiddenRows_ = 0;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> occurrences_;
    std::vector<Candidate> candidates_;
    // Maps repetition and loop-values text to an index into deltaRows_; an index stays good when
    // the vector grows, where a pointer would not.
    std::map<std::pair<std::int64_t, std::string>, std::size_t> deltaRowOf_;
    std::vector<std::pair<std::pair<std::int64_t, std::string>, std::vector<std::string>>>
        deltaRows_;
    std::size_t hiddenDeltaRows_ = 0;
    std::map<std::pair<std::int64_t, std::string>, std::size_t> convergenceOf_;
    std::vector<Series> convergence_;
    std::size_t hiddenConvergence_ = 0;
};

} // namespace

// Reads all results in one pass with a single group alive at a time, and writes the page only
// afterwards. Loop and convergence plots share one budget, in the order they are drawn: a step's
// convergence plot takes its place before the loop plots of the same result.
void RenderResultPlots(HtmlOut& html, RunArchive& archive, const ArchivedRun& run,
                       PlotBudget& budget, bool plotTimings, bool repeated)
{
    Units units;
    for (const auto& [variable, unit] : SplitLoopValues(run.loopUnits))
        units[variable] = unit;
    // The Δ tables go first, the plots after them: both are held until the
    // last result has been read (the plots within the budget's bytes).
    std::string plots, convergence, deltas;
    std::optional<ResultGroup> group;
    // The order is what makes one group enough: as a result's rows follow one another across
    // steps, a row with another block or name means the group is complete.
    archive.EachResult(run.id, RunArchive::ResultOrder::ByResultAcrossSteps,
                       [&](const ArchivedResult& r)
                       {
                           // This filter is what lets the group dereference r.number freely, and
                           // it keeps infinities and NaN out of the plots and Δ tables.
                           if (!r.number || !std::isfinite(*r.number) || r.kind == "reply" ||
                               (r.kind == "timing" && !plotTimings))
                               return true;
                           if (group && !group->Holds(r))
                           {
                               // Render has to come before the reset, which destroys the collected
                               // points.
                               group->Render(plots, budget, convergence, deltas);
                               group.reset();
                           }
                           if (!group)
                               group.emplace(r, units, repeated);
                           group->Add(r, budget, convergence);
                           return true;
                       });
    // The last group has no following row to close it; if no row passed the filter there is none.
    if (group)
        group->Render(plots, budget, convergence, deltas);
    html += "<h2 id=\"deltas\">Between steps: Δ per loop value</h2>\n";
    html +=
        deltas.empty() ? "<p>No result was measured by two steps at one loop value.</p>\n" : deltas;
    html +=
        "<h2 id=\"result-plots\">Results against loop variables</h2>\n<p class=\"note\">One "
        "plot per result: a series per test step that measured it, a marker's outline its "
        "verdict (red: fail, orange: inconclusive), limits dashed.</p>\n<div class=\"plots\">\n";
    html += plots;
    html += "</div>\n";
    if (budget.Drawn() == 0 && budget.Skipped() == 0)
        html += "<p>No numeric result changed with a loop variable.</p>\n";
    html += SkippedNote(budget.Skipped());
    html += "<h2 id=\"convergence\">Convergence</h2>\n";
    html += convergence.empty() ? "<p>No result was measured twice in one loop iteration.</p>\n"
                                : "<div class=\"plots\">\n" + convergence + "</div>\n";
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
