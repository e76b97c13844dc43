// The judging of a run's results and replies by its limits: each result's
// verdict, the limits that never saw their result, and the run's verdict
// with the items that did not pass, for the summary.
#pragma once

#include "runtime/results/RunRecords.h"
#include "runtime/results/StepRows.h"
#include "runtime/results/Verdict.h"

#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// Not thread-safe: its store calls it under its own lock.
class ResultJudge
{
public:
    // `repeated`: steps are named with their repetition (a run of --repeat).
    ResultJudge(std::vector<Limit> limits, bool repeated);

    // The step whose results come next (it stays where it is until EndStep).
    void BeginStep(const StepStart& step);
    void EndStep();

    // The row of a result (a judged reply field when `replyField`), judged
    // by the first limit that applies; `verdict` gets its verdict.
    ResultRow Judge(const ResultRecord& record, Verdict& verdict, bool replyField = false);
    // The running step's reply by the limits on reply fields that apply to
    // it: `replyIds` are the fields its function answers, `fields` those the
    // reply held; a row and its verdict per judged field.
    std::vector<std::pair<ResultRow, Verdict>>
    JudgeReply(const std::vector<std::string>& replyIds,
               const std::vector<std::pair<std::string, std::string>>& fields);
    // At the end of the running step (passed): its step-bound limits that
    // saw no result, inconclusive.
    std::vector<ResultRow> MissingOfStep();
    // At the end of the run: every limit that never saw its result.
    std::vector<ResultRow> MissingOfRun();

    // An item that did not pass, for the summary; the run's verdict takes it.
    void Flag(Verdict verdict, std::string text);
    // The run's verdict takes `verdict` (a step that passed, the run's outcome).
    void Include(Verdict verdict) { verdict_ = Worst(verdict_, verdict); }
    Verdict RunVerdict() const { return verdict_; }
    const std::vector<FlaggedItem>& Flagged() const { return flagged_; }
    // The running step as the summary names it ("" outside a step).
    std::string StepNameNow() const;

private:
    ResultRow Missing(const Limit& limit, const ResultContext& context);

    std::vector<Limit> limits_;
    std::vector<bool> seen_;     // in the run
    std::vector<bool> stepSeen_; // in the running step
    const StepStart* step_ = nullptr;
    bool repeated_ = false;
    Verdict verdict_ = Verdict::None;
    std::vector<FlaggedItem> flagged_;
};

} // namespace Tollmark::Varnock::Runtime
