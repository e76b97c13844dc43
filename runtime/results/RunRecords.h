// What the runner hands the results store of a step and its results, and
// what the store tells of those that did not pass.
#pragma once

#include "runtime/results/Verdict.h"

#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// Where a result came from: the call context of the block function that
// logged it, and the loop it ran in.
struct ResultContext
{
    std::uint32_t repetition = 0;
    std::uint32_t testStepId = 0;
    std::uint32_t loopNumber = 0;
    std::string loopValues; // "Frequency=1920" (the loop's current values)
    std::string block;
};

struct ResultRecord
{
    ResultContext context;
    std::string resultTag;
    std::string kind; // "timing" or "result"
    std::string name;
    std::string unit;
    std::string value;
};

enum class StepOutcome
{
    Passed,
    Failed,
    Aborted
};

const char* OutcomeText(StepOutcome outcome);

// A result or step that did not pass, for the summary at the end of a run.
struct FlaggedItem
{
    Verdict verdict = Verdict::None;
    std::string text;
};

// One step as the runner starts it.
struct StepStart
{
    int index = 0;
    std::string description;
    std::string function;
    std::string parameters; // JSON object of the parameters as sent
    ResultContext context;
    std::string label; // the step's label:, or ""
};

} // namespace Tollmark::Varnock::Runtime
