// The run report: report.html, one self-contained page of a run.
#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime
{

struct ReportOptions
{
    bool plotTimings = false; // timings are listed only, unless asked for
    // Where setup.json and instruments.json are read from; "" for the run's
    // folder as the database records it.
    std::filesystem::path runFolder;
};

// One self-contained HTML page (inline CSS and SVG, nothing fetched): the
// run's facts, software, instruments, generator settings, paths and limits;
// a summary per limit and what did not pass; the results of each name
// against the loop variables, one series per test step, with a Δ table per
// loop value and convergence plots; the traces, copies of one kind
// overlaid; and folded away the results table, the steps without results
// with their reply fields, and the timings.
// Read from the database row by row and handed to `write` in pieces: the
// memory it takes does not grow with the run (plots are thinned to what
// they can show, tables and plots are capped).
void RenderReport(RunArchive& archive, std::int64_t runId,
                  const std::function<void(std::string_view)>& write,
                  const ReportOptions& options = {});
std::string RenderReport(RunArchive& archive, std::int64_t runId,
                         const ReportOptions& options = {});

// Writes <runFolder>/report.html for run `runId` of `database`: into
// report.html.part, created by this call (nothing there is followed), then
// renamed into place.
void WriteReport(const std::filesystem::path& database, std::int64_t runId,
                 const std::filesystem::path& runFolder, ReportOptions options = {});

} // namespace Tollmark::Varnock::Runtime
