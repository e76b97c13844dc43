// What the run report shows first: each limit with how many results it
// judged, their verdict counts and the worst value with its margin, and then
// every step and result that did not pass.
#include "runtime/results/Comparison.h"
#include "runtime/results/ReportParts.h"
#include "runtime/results/StepName.h"
#include "runtime/results/Verdict.h"

#include <map>
#include <optional>

namespace Tollmark::Varnock::Runtime::ReportParts
{
namespace
{

// Joins the parts that narrow a limit with commas: a block "tx", step 12 and a condition ch=3 give
// "tx, test step 12, ch=3". A limit with none of them gives an empty cell.
std::string AppliesTo(const Limit& limit)
{
    std::string text;
    if (!limit.block.empty())
        text += limit.block;
    // The step's name wins over its number when both are set. The number is read only when the
    // name is empty, and the condition above then guarantees that step holds a value.
    if (!limit.stepName.empty() || limit.step)
        text += std::string(text.empty() ? "" : ", ") + "test step " +
                (limit.stepName.empty() ? std::to_string(*limit.step) : limit.stepName);
    for (const auto& [variable, value] : limit.where)
        text += (text.empty() ? "" : ", ") + variable + "=" + value;
    return text;
}

} // namespace

LimitTally::LimitTally(std::string subject, std::string expects, std::string appliesTo)
    : subject(std::move(subject)), expects(std::move(expects)), appliesTo(std::move(appliesTo))
{
}

// Counts one judged result and keeps the worst value seen so far. A verdict other than the three
// named ones counts as an error, an empty one too, so LimitSummary drops unjudged results before
// they get here.
void LimitTally::Take(const ArchivedResult& r)
{
    ++judged;
    if (r.verdict == "pass")
        ++pass;
    else if (r.verdict == "fail")
        ++fail;
    else if (r.verdict == "inconclusive")
        ++inconclusive;
    else
        ++error;
    // The first unit that isn't empty stands for the whole row; Render prints it behind the worst
    // value.
    if (unit.empty())
        unit = r.unit;
    const auto value = r.number;
    // A margin needs a number and at least one bound. One of the two branches below then sets it,
    // so it can be dereferenced after them.
    if (value && (r.low || r.high))
    {
        // Inside the limits a margin is positive; past a bound, negative.
        std::optional<double> margin;
        std::string text;
        if (r.low)
        {
            margin = *value - *r.low;
            text = RoundedDifference(FormatNumber(*r.low), r.value);
        }
        // The nearer bound decides. With limits 10 to 20, a value of 18 has margins 8 and 2 and
        // keeps 2; a value of 21 has 11 and -1 and keeps -1. On a tie the low bound stays.
        if (r.high && (!margin || *r.high - *value < *margin))
        {
            margin = *r.high - *value;
            text = RoundedDifference(r.value, FormatNumber(*r.high));
        }
        // Strictly smaller, so among equal margins the first result keeps its place and its step.
        // The first margin also replaces a value noted by the branch below.
        if (!worstMargin || *margin < *worstMargin)
        {
            worstMargin = margin;
            worstValue = r.value;
            worstMarginText = text;
            worstStep = StepIndex(r);
        }
    }
    else if (worstValue.empty() && r.verdict != "pass" && !worstMargin)
    {
        // A result that did not pass and has no margin, such as a text value, is shown only while
        // nothing better is known. The text "(none)" keeps worstValue from staying empty, so the
        // first such result is the one that remains.
        worstValue = r.value.empty() ? "(none)" : r.value;
        worstStep = StepIndex(r);
    }
}

// Gives each limit a row up front, in the order of the setup, so a limit that judged nothing still
// appears. TakeResult relies on tallies_[i] belonging to limits[i]; rows for other results may
// only be appended behind them.
LimitSummary::LimitSummary(const RunSetup& setup) : setup_(setup)
{
    for (const auto& limit : setup.limits)
        tallies_.emplace_back((limit.reply.empty() ? "" : "reply ") + limit.Subject(),
                              DescribeLimit(limit), AppliesTo(limit));
}

// Finds the one row a result counts in: first a limit that applies at its place, then, for a
// result without a step, a limit of the same name, and last a row made from the result's own
// bounds.
void LimitSummary::TakeResult(const ArchivedResult& r)
{
    if (r.verdict.empty())
        return;
    const bool reply = r.kind == "reply";
    const ResultPlace place{r.block, static_cast<unsigned>(r.testStepId), r.loopValues};
    const auto& limits = setup_.limits;
    std::optional<std::size_t> at;
    // The search ends at the first limit that applies, so a result is counted once even if several
    // would match, and the order of the limits in the setup decides which.
    for (std::size_t i = 0; i < limits.size() && !at; ++i)
        if (LimitApplies(limits[i], r.name, place, reply))
            at = i;
    // A limit that saw no value has a row of the whole run.
    for (std::size_t i = 0; i < limits.size() && !at && !r.stepIndex; ++i)
        if (limits[i].Subject() == r.name && limits[i].reply.empty() != reply)
            at = i;
    if (!at)
    {
        // No configured limit matched, so the row is described by the bounds stored with the
        // result. A result with neither bound was judged by something else and gets the general
        // wording.
        const auto expects = r.low || r.high ? DescribeLimits(r.low, r.high, r.unit)
                                             : std::string("(an expectation)");
        // The key holds kind, name and bounds, so one name judged against two different limits
        // gets two rows. The index offered is that of the next row, which is right only because a
        // new key is followed at once by the append below; a known key keeps its old index.
        auto [found, added] =
            byBounds_.try_emplace(r.kind + "\n" + r.name + "\n" + expects, tallies_.size());
        if (added)
            tallies_.emplace_back((reply ? "reply " : "") + r.name, expects, "");
        at = found->second;
    }
    tallies_[*at].Take(r);
}

void LimitSummary::Render(HtmlOut& html) const
{
    html += "<h2 id=\"limit-summary\">Summary per limit</h2>\n";
    if (tallies_.empty())
    {
        html += "<p>No limits.</p>\n";
        return;
    }
    html += "<table class=\"limit-summary\"><tr><th>result</th><th>limit</th><th>applies to</th>"
            "<th>judged</th><th>pass</th><th>fail</th><th>inconclusive</th><th>error</th>"
            "<th>worst value</th><th>margin</th><th>at step</th></tr>\n";
    for (const auto& t : tallies_)
    {
        // The worst count colours the row: 5 pass, 1 inconclusive and 1 error give "fail", since
        // errors rank with failures. A limit that judged nothing is inconclusive rather than
        // passed.
        const auto worst = t.fail || t.error                 ? "fail"
                           : t.inconclusive || t.judged == 0 ? "inconclusive"
                                                             : "";
        Row(html,
            {E(t.subject), E(t.expects), E(t.appliesTo), Num(std::to_string(t.judged)),
             Num(std::to_string(t.pass)), Num(std::to_string(t.fail)),
             Num(std::to_string(t.inconclusive)), Num(std::to_string(t.error)),
             Num(E(t.worstValue.empty() ? ""
                                        : t.worstValue + (t.unit.empty() ? "" : " " + t.unit))),
             Num(E(t.worstMarginText)), t.worstStep},
            RowClass(worst));
    }
    html += "</table>\n<p class=\"note\">margin: how far the worst value lies inside its limit "
            "(negative: past it).</p>\n";
}

void FlaggedList::TakeResult(const ArchivedResult& r)
{
    // Besides passes this leaves out results with an empty verdict, which were never judged.
    if (r.verdict != "fail" && r.verdict != "inconclusive" && r.verdict != "error")
        return;
    // Steps and results share one cap, so whichever arrive first take the room. The rest are only
    // counted, for the note under the table.
    if (steps_.size() + results_.size() >= kMaxTableRows)
        return void(++more_);
    results_.push_back(r);
}

void FlaggedList::TakeStep(const ArchivedStep& s)
{
    // A step that passed is still listed if its verdict is "fail" and it carries a message,
    // because the message is the reason to show. Without a message the row would have nothing to
    // say under "why".
    if (s.outcome == "passed" && !(s.verdict == "fail" && !s.message.empty()))
        return;
    if (steps_.size() + results_.size() >= kMaxTableRows)
        return void(++more_);
    steps_.push_back(s);
}

void FlaggedList::Render(HtmlOut& html, bool repeated) const
{
    html += "<h2 id=\"failing\">Failing and inconclusive</h2>\n";
    if (steps_.empty() && results_.empty())
    {
        html += "<p>Nothing failed.</p>\n";
        return;
    }
    html += "<table class=\"failing\"><tr><th>step</th><th>what</th><th>verdict</th>"
            "<th>why</th></tr>\n";
    for (const auto& s : steps_)
    {
        // A step may end without a verdict; its outcome then fills the column, and the row gets
        // the error class, as there is no verdict to derive one from.
        const auto verdict = s.verdict.empty() ? s.outcome : s.verdict;
        Row(html,
            {E(StepId(s.testStepId, s.label)),
             E(StepName(s.description, s.testStepId, s.label, s.loopNumber, s.repetition,
                        repeated)),
             VerdictBadge(verdict), E(s.message)},
            s.verdict.empty() ? "r-error" : RowClass(s.verdict));
    }
    for (const auto& r : results_)
    {
        const bool reply = r.kind == "reply";
        // Reads like "Set level: Pout = 23.1 dBm", with "(whole run)" in place of the step name
        // when the result belongs to no step. An empty value becomes "(none)" except for replies,
        // where it stays empty.
        std::string what = (r.stepIndex ? StepName(r.stepDescription, r.testStepId, r.stepLabel,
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
    }
    html += "</table>\n";
    if (more_ > 0)
        html += "<p class=\"note\">" + std::to_string(more_) +
                " more are in results.csv and the database.</p>\n";
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
