// How a step is named wherever a run's steps are told.
#include "runtime/results/StepName.h"

namespace Tollmark::Varnock::Runtime
{

std::string StepName(const std::string& description, std::int64_t testStepId,
                     const std::string& label, std::int64_t loopNumber, std::int64_t repetition,
                     bool repeated)
{
    std::string name = description;
    name += ", test step ";
    name += std::to_string(testStepId);
    if (!label.empty())
        name += " " + label;
    if (loopNumber > 0)
        name += ", loop " + std::to_string(loopNumber);
    if (repeated)
        name += ", repetition " + std::to_string(repetition);
    return name;
}

} // namespace Tollmark::Varnock::Runtime
