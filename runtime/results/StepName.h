// How a step is named wherever a run's steps are told.
#pragma once

#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// How a step is named wherever a run's steps are told (console, summary,
// report, results and compare): by its test-step id (its place in the file,
// the same in every iteration), its label, and the loop and repetition it
// ran in, as in
//   "Analyzer.ReadPxdB (Frequency=1950), test step 11 after_dpd, loop 2, repetition 3".
// `description` is "Instance.Function (loop values)"; the loop number is
// left out outside loops (0), the repetition when the run has only one.
std::string StepName(const std::string& description, std::int64_t testStepId,
                     const std::string& label, std::int64_t loopNumber, std::int64_t repetition,
                     bool repeated);

} // namespace Tollmark::Varnock::Runtime
