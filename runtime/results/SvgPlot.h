// x/y charts as inline SVG for the report and the result pages.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// One x/y chart as inline SVG: axes with ticks and their numbers, axis
// labels with units, a title, a legend, one line per series and, when given,
// the limits of every point drawn as dashed lines.
struct PlotPoint
{
    double x = 0;
    double y = 0;
    std::string verdict; // "pass", "fail", ... colours the marker; "" for none
    std::optional<double> low, high;
};

struct PlotSeries
{
    std::string name;
    std::vector<PlotPoint> points;
};

struct Plot
{
    std::string id; // data-plot attribute, for readers and tests
    std::string title;
    std::string xLabel, xUnit;
    std::string yLabel, yUnit;
    bool markers = true; // a circle per point (else the line only)
    std::vector<PlotSeries> series;
    std::string note; // under the title, e.g. what thinning left out
};

// Any finite values make a plot (points that are not finite are left out),
// in time and memory that follow the number of points only.
std::string RenderSvg(const Plot& plot);

// Text made safe for HTML and SVG content and attribute values.
std::string EscapeHtml(const std::string& text);

// Round tick positions within [low, high]: about `count` of them, never
// more than 4 * count + 2, for any finite low <= high; {low} for an empty span.
std::vector<double> NiceTicks(double low, double high, int count);

// The span an axis shows for values from `low` to `high` (finite, low <=
// high): a margin of 5 % on each side, and for values that are equal or
// too close to tell apart, 10 % of their size (1 for zero) on each side.
std::pair<double, double> AxisSpan(double low, double high);

// A verdict word as the report's styles name it ("pass", "fail",
// "inconclusive", "error", "aborted"); "" for any other text.
std::string KnownVerdictClass(const std::string& verdict);

} // namespace Tollmark::Varnock::Runtime
