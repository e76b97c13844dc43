// A step's loop values as the results keep them: "Frequency=1920;Power=5".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The (variable, value) pairs of a loop-values text, in its order; an item
// without '=' is left out. Also reads a run's loop units ("Frequency=MHz").
std::vector<std::pair<std::string, std::string>> SplitLoopValues(const std::string& text);

} // namespace Tollmark::Varnock::Runtime
