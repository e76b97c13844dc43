// Results and replies judged by a run's limits, and what did not pass.
#include "runtime/results/ResultJudge.h"

#include "runtime/results/ResultsStore.h"
#include "runtime/results/StepName.h"

#include <algorithm>
#include <set>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// What a limit asks for, as the summary tells it: "limits -4 .. -3 dB",
// "expected = \"0\"" or "expected matches /K.*/".
std::string ExpectationText(const Limit& limit)
{
    // Either bound alone is enough for the word "limits". A limit with neither is worded
    // "expected", and DescribeLimit supplies the rest.
    return (limit.min || limit.max ? "limits " : "expected ") + DescribeLimit(limit);
}

} // namespace

// seen_ takes its size from limits_, not from the moved-from parameter, which works because the
// class declares limits_ before seen_. stepSeen_ stays empty until BeginStep sizes it.
ResultJudge::ResultJudge(std::vector<Limit> limits, bool repeated)
    : limits_(std::move(limits)), seen_(limits_.size(), false), repeated_(repeated)
{
}

void ResultJudge::BeginStep(const StepStart& step)
{
    // Only the address is kept. ResultsStore passes the copy inside its own open step and calls
    // EndStep before it drops that copy.
    step_ = &step;
    // The marks of the previous step are wiped here, while seen_ keeps its marks for the whole
    // run.
    stepSeen_.assign(limits_.size(), false);
}

void ResultJudge::EndStep()
{
    step_ = nullptr;
}

std::string ResultJudge::StepNameNow() const
{
    if (!step_)
        return "";
    return StepName(step_->description, step_->context.testStepId, step_->label,
                    step_->context.loopNumber, step_->context.repetition, repeated_);
}

void ResultJudge::Flag(Verdict verdict, std::string text)
{
    // The run's verdict can only get worse. An entry for the summary is added only when the
    // verdict orders above Pass, so this leans on the order of the Verdict enumerators.
    verdict_ = Worst(verdict_, verdict);
    if (verdict > Verdict::Pass)
        flagged_.push_back({verdict, std::move(text)});
}

ResultRow ResultJudge::Judge(const ResultRecord& record, Verdict& verdict, bool replyField)
{
    const auto& c = record.context;
    // The four empty members at the end are the low bound, high bound, verdict and reason, filled
    // in below. Without a matching limit both bounds stay empty.
    ResultRow row{TimestampNow(),
                  c.repetition,
                  c.testStepId,
                  c.loopNumber,
                  c.loopValues,
                  c.block,
                  record.resultTag,
                  record.kind,
                  record.name,
                  record.unit,
                  record.value,
                  {},
                  {},
                  {},
                  {}};
    // If no limit applies, this default verdict goes into the row and to the caller, and the run's
    // verdict is left untouched.
    Judgement judgement;
    const ResultPlace place{record.context.block, record.context.testStepId,
                            record.context.loopValues};
    // The order of limits_ decides between limits that overlap: when limits 2 and 5 both apply,
    // only 2 judges the value and is marked as seen.
    for (std::size_t i = 0; i < limits_.size(); ++i)
    {
        const auto& limit = limits_[i];
        if (!LimitApplies(limit, record.name, place, replyField))
            continue;
        // An exact number stands in for a bound that is not set, so a limit that only asks for 5
        // gives a row with low 5 and high 5.
        row.low = limit.min ? limit.min : limit.equalsNumber;
        row.high = limit.max ? limit.max : limit.equalsNumber;
        // The namespace is spelled out because the member function of the same name hides the free
        // one.
        judgement = Runtime::Judge(limit, record.value, record.unit);
        // The mark means that a value arrived, whatever its verdict, so a failed value is not
        // reported as missing later.
        seen_[i] = true;
        if (step_)
            stepSeen_[i] = true;
        // An empty value reads "(none)" for a result but stays empty for a reply field. The step
        // name is added only while a step runs.
        if (judgement.verdict != Verdict::Pass)
            Flag(judgement.verdict,
                 (replyField ? "reply " : "") + record.name + " = " +
                     (record.value.empty() && !replyField ? "(none)" : record.value) +
                     (record.unit.empty() ? "" : " " + record.unit) + ", " +
                     ExpectationText(limit) + ": " + judgement.reason +
                     (step_ ? " (" + StepNameNow() + ")" : ""));
        else
            Include(Verdict::Pass);
        break; // the first limit that applies is the one that counts
    }
    row.verdict = VerdictText(judgement.verdict);
    row.reason = judgement.reason;
    verdict = judgement.verdict;
    return row;
}

std::vector<std::pair<ResultRow, Verdict>>
ResultJudge::JudgeReply(const std::vector<std::string>& replyIds,
                        const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::vector<std::pair<ResultRow, Verdict>> rows;
    // A step must be running, as step_ is used without a check. ResultsStore::JudgeReply throws
    // before it gets here without one.
    const auto& c = step_->context;
    const ResultPlace place{c.block, c.testStepId, c.loopValues};
    // Keeps a field to one row when several limits name it.
    std::set<std::string> judged;
    for (std::size_t i = 0; i < limits_.size(); ++i)
    {
        const auto& limit = limits_[i];
        // A limit on a field that the step's function does not answer is passed over, not reported
        // as missing from this reply.
        if (limit.reply.empty() || judged.count(limit.reply) ||
            !LimitApplies(limit, limit.reply, place, true) ||
            std::find(replyIds.begin(), replyIds.end(), limit.reply) == replyIds.end())
            continue;
        // Entered only after all the checks above, so a limit that does not apply cannot block a
        // later one on the same field.
        judged.insert(limit.reply);
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const auto& f) { return f.first == limit.reply; });
        // The tag joins function and step id, so function f in test step 12 gives "f#12". The unit
        // is left empty.
        const ResultRecord record{c,       step_->function + "#" + std::to_string(c.testStepId),
                                  "reply", limit.reply,
                                  "",      field == fields.end() ? "" : field->second};
        Verdict verdict = Verdict::None;
        if (field != fields.end())
        {
            auto row = Judge(record, verdict, true);
            rows.emplace_back(std::move(row), verdict);
            continue;
        }
        // The reply came without the field (a reply shorter than its record).
        stepSeen_[i] = seen_[i] = true;
        // The limit was just marked as seen, so MissingOfRun does not report the same gap a second
        // time.
        verdict = Verdict::Inconclusive;
        ResultRow row{TimestampNow(),
                      c.repetition,
                      c.testStepId,
                      c.loopNumber,
                      c.loopValues,
                      c.block,
                      record.resultTag,
                      "reply",
                      limit.reply,
                      "",
                      "",
                      limit.min,
                      limit.max,
                      VerdictText(verdict),
                      "the reply has no field " + limit.reply};
        Flag(verdict, "reply " + limit.reply + ": no value, " + ExpectationText(limit) + " (" +
                          StepNameNow() + ")");
        rows.emplace_back(std::move(row), verdict);
    }
    return rows;
}

ResultRow ResultJudge::Missing(const Limit& limit, const ResultContext& context)
{
    const auto& c = context;
    // Builds the row and flags it, but marks nothing as seen. That is left to the callers.
    ResultRow missing{TimestampNow(),
                      c.repetition,
                      c.testStepId,
                      c.loopNumber,
                      c.loopValues,
                      c.block,
                      "",
                      limit.reply.empty() ? "result" : "reply",
                      limit.Subject(),
                      limit.unit,
                      "",
                      limit.min ? limit.min : limit.equalsNumber,
                      limit.max ? limit.max : limit.equalsNumber,
                      std::string(VerdictText(Verdict::Inconclusive)),
                      limit.reply.empty() ? "the result never arrived"
                                          : "no step it applies to answered"};
    Flag(Verdict::Inconclusive, (limit.reply.empty() ? "" : "reply ") + limit.Subject() +
                                    ": no value, " + ExpectationText(limit) + " (" + limit.origin +
                                    (step_ ? ", " + StepNameNow() : "") + ")");
    return missing;
}

std::vector<ResultRow> ResultJudge::MissingOfStep()
{
    std::vector<ResultRow> rows;
    const auto& c = step_->context;
    const ResultPlace place{c.block, c.testStepId, c.loopValues};
    // Limits on reply fields and limits not bound to a step are left to MissingOfRun, since a
    // later step may still meet them.
    for (std::size_t i = 0; i < limits_.size(); ++i)
        if (limits_[i].step && limits_[i].reply.empty() && !stepSeen_[i] &&
            LimitApplies(limits_[i], limits_[i].result, place))
        {
            rows.push_back(Missing(limits_[i], c));
            // Keeps MissingOfRun from reporting it again. A step that runs three times without the
            // result gives three rows here and none at the end of the run.
            seen_[i] = true;
        }
    return rows;
}

std::vector<ResultRow> ResultJudge::MissingOfRun()
{
    // A limit whose result never came (or whose step never ran).
    std::vector<ResultRow> rows;
    // No step supplies a context here, so the rows carry zeros and the limit's own block. Nothing
    // is marked, so a second call would report the same limits again; ResultsStore::Conclude calls
    // it once.
    for (std::size_t i = 0; i < limits_.size(); ++i)
        if (!seen_[i])
            rows.push_back(Missing(limits_[i], {0, 0, 0, "", limits_[i].block}));
    return rows;
}

} // namespace Tollmark::Varnock::Runtime
