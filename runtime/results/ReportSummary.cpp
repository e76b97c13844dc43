// What the run report shows first: each limit with how many results it
// judged, their verdict counts and the worst value with its margin, and then
// every step and result that did not pass.
#include "runtime/results/Comparison.h"
#include "runtime/results/ReportParts.h"
#include "runtime/results/StepName.h"
#include "runtime/results/Verdict.h"

#include <map>

namespace Tollmark::Varnock::Runtime::ReportParts
{
namespace
{

struct LimitTally
{
    LimitTally(std::string subject_, std::string expects_, std::string appliesTo_)
        : subject(std::move(subject_)), expects(std::move(expects_)),
          appliesTo(std::move(appliesTo_))
    {
    }
    std::string subject, expects, appliesTo;
    std::size_t judged = 0, pass = 0, fail = 0, inconclusive = 0, error = 0;
    // The value closest to (or furthest past) its bound, and that distance.
    std::optional<double> worstMargin;
    std::string worstValue, worstMarginText, worstStep;
    std::string unit;

    void Take(const ArchivedResult& r)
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
        if (unit.empty())
            unit = r.unit;
        const auto value = r.number;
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
            if (r.high && (!margin || *r.high - *value < *margin))
            {
                margin = *r.high - *value;
                text = RoundedDifference(r.value, FormatNumber(*r.high));
            }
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
            worstValue = r.value.empty() ? "(none)" : r.value;
            worstStep = StepIndex(r);
        }
    }
};

std::string AppliesTo(const Limit& limit)
{
    std::string text;
    if (!limit.block.empty())
        text += limit.block;
    if (!limit.stepName.empty() || limit.step)
        text += std::string(text.empty() ? "" : ", ") + "test step " +
                (limit.stepName.empty() ? std::to_string(*limit.step) : limit.stepName);
    for (const auto& [variable, value] : limit.where)
        text += (text.empty() ? "" : ", ") + variable + "=" + value;
    return text;
}

} // namespace

void RenderLimitSummary(HtmlOut& html, RunArchive& archive, std::int64_t runId,
                        const RunSetup& setup)
{
    html += "<h2 id=\"limit-summary\">Summary per limit</h2>\n";
    std::vector<LimitTally> tallies;
    for (const auto& limit : setup.limits)
        tallies.emplace_back((limit.reply.empty() ? "" : "reply ") + limit.Subject(),
                             DescribeLimit(limit), AppliesTo(limit));
    // A run without its setup: one line per result name and bounds.
    std::map<std::string, std::size_t> byBounds;
    archive.EachResult(
        runId, RunArchive::ResultOrder::ById,
        [&](const ArchivedResult& r)
        {
            if (r.verdict.empty())
                return true;
            const bool reply = r.kind == "reply";
            const ResultPlace place{r.block, static_cast<unsigned>(r.testStepId), r.loopValues};
            std::optional<std::size_t> at;
            for (std::size_t i = 0; i < setup.limits.size() && !at; ++i)
                if (LimitApplies(setup.limits[i], r.name, place, reply))
                    at = i;
            // A limit that saw no value has a row of the whole run.
            for (std::size_t i = 0; i < setup.limits.size() && !at && !r.stepIndex; ++i)
                if (setup.limits[i].Subject() == r.name && setup.limits[i].reply.empty() != reply)
                    at = i;
            if (!at)
            {
                const auto expects = r.low || r.high ? DescribeLimits(r.low, r.high, r.unit)
                                                     : std::string("(an expectation)");
                const auto key = r.kind + "\n" + r.name + "\n" + expects;
                auto [found, added] = byBounds.try_emplace(key, tallies.size());
                if (added)
                    tallies.emplace_back((reply ? "reply " : "") + r.name, expects, "");
                at = found->second;
            }
            tallies[*at].Take(r);
            return true;
        });
    if (tallies.empty())
    {
        html += "<p>No limits.</p>\n";
        return;
    }
    html += "<table class=\"limit-summary\"><tr><th>result</th><th>limit</th><th>applies to</th>"
            "<th>judged</th><th>pass</th><th>fail</th><th>inconclusive</th><th>error</th>"
            "<th>worst value</th><th>margin</th><th>at step</th></tr>\n";
    for (const auto& t : tallies)
    {
        const auto worst = t.fail || t.error             ? "fail"
                           : t.inconclusive || !t.judged ? "inconclusive"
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

void RenderFlagged(HtmlOut& html, RunArchive& archive, std::int64_t runId)
{
    html += "<h2 id=\"failing\">Failing and inconclusive</h2>\n";
    const bool repeated = Repeated(archive, runId);
    std::size_t rows = 0, more = 0;
    const auto head = [&]
    {
        if (rows++ == 0)
            html += "<table class=\"failing\"><tr><th>step</th><th>what</th><th>verdict</th>"
                    "<th>why</th></tr>\n";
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
    archive.EachResult(
        runId, RunArchive::ResultOrder::ById,
        [&](const ArchivedResult& r)
        {
            if (r.verdict != "fail" && r.verdict != "inconclusive" && r.verdict != "error")
                return true;
            if (!head())
                return ++more, true;
            const bool reply = r.kind == "reply";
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

} // namespace Tollmark::Varnock::Runtime::ReportParts
