// The self-contained pages of compare --html and trend --html.
#pragma once

#include "runtime/results/Comparison.h"
#include "runtime/results/Trend.h"

#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The pages of `compare --html` and `trend --html`: self-contained HTML
// (inline CSS and SVG, nothing fetched), every text from the database escaped.

// Both runs, the procedure warning, the summary, an overlay plot of every
// numeric result of `plotted` that a run measured at two or more points (one
// series per run; timings only with `plotTimings`), and the rows `listed`.
std::string RenderComparisonPage(const ArchivedRun& a, const ArchivedRun& b,
                                 const std::string& warning, const std::string& summary,
                                 const std::vector<ComparedRow>& plotted,
                                 const std::vector<ComparedRow>& listed, bool plotTimings = false);

// The runs, a plot of every numeric result against the run's start (one
// series per loop value, limits dashed), and the table.
std::string RenderTrendPage(const std::string& procedure, const Trend& trend);

} // namespace Tollmark::Varnock::Runtime
