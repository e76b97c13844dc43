#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Varnock::Runtime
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
};

std::string RenderSvg(const Plot& plot);

// Text made safe for HTML and SVG content and attribute values.
std::string EscapeHtml(const std::string& text);

// Round tick positions that cover [low, high]: about `count` of them.
std::vector<double> NiceTicks(double low, double high, int count);

} // namespace Varnock::Runtime
