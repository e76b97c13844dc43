#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime
{

// The run report: one self-contained HTML page (inline CSS and SVG, nothing
// fetched) with the run's facts and verdict, what did not pass, the results
// with their limits, a plot of every trace and of every numeric result
// against its loop variable, and the timings.
// Read from the database row by row and handed to `write` in pieces: the
// memory it takes does not grow with the run (plots are thinned to what
// they can show, tables and plots are capped).
void RenderReport(RunArchive& archive, std::int64_t runId,
                  const std::function<void(std::string_view)>& write);
std::string RenderReport(RunArchive& archive, std::int64_t runId);

// Writes <runFolder>/report.html for run `runId` of `database`: into
// report.html.part, created by this call (nothing there is followed), then
// renamed into place.
void WriteReport(const std::filesystem::path& database, std::int64_t runId,
                 const std::filesystem::path& runFolder);

} // namespace Tollmark::Varnock::Runtime
