#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace Varnock::Runtime
{

// The run report: one self-contained HTML page (inline CSS and SVG, nothing
// fetched) with the run's facts and verdict, what did not pass, the results
// with their limits, a plot of every trace and of every numeric result
// against its loop variable, and the timings.
std::string RenderReport(RunArchive& archive, std::int64_t runId);

// Writes <runFolder>/report.html for run `runId` of `database`.
void WriteReport(const std::filesystem::path& database, std::int64_t runId,
                 const std::filesystem::path& runFolder);

} // namespace Varnock::Runtime
