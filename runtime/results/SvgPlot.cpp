// x/y charts as inline SVG: axes with round ticks, a marker shape per series
// with the verdict as its outline, dashed limits and a legend under the plot.
#include "runtime/results/SvgPlot.h"

#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

namespace Tollmark::Varnock::Runtime
{
namespace
{

constexpr double kWidth = 640, kHeight = 360;
constexpr double kLeft = 70, kRight = 20, kTop = 34, kBottom = 54;
// No red, orange or green: those are the verdicts' and the limits' colours.
const char* const kSeriesColours[] = {"#1f77b4", "#9467bd", "#8c564b", "#17becf",
                                      "#7f7f7f", "#bcbd22", "#e377c2", "#393b79"};
constexpr double kLegendRow = 15;

// A marker's outline tells its verdict; its fill stays the series' colour.
const char* VerdictOutline(const std::string& verdict)
{
    if (verdict == "fail" || verdict == "error")
        return "#d62728";
    if (verdict == "inconclusive")
        return "#ff7f0e";
    return nullptr;
}

// Each series its own marker shape, so that series of equal values all show.
constexpr int kShapes = 5;

std::string Number(double value);

std::string Marker(int shape, double x, double y, double r, const std::string& attributes)
{
    const auto at = [&](double dx, double dy) { return Number(x + dx) + "," + Number(y + dy); };
    switch (shape % kShapes)
    {
    case 1:
        return "<rect x=\"" + Number(x - r) + "\" y=\"" + Number(y - r) + "\" width=\"" +
               Number(2 * r) + "\" height=\"" + Number(2 * r) + "\"" + attributes + ">";
    case 2:
        return "<polygon points=\"" + at(0, -r * 1.2) + " " + at(r * 1.1, r * 0.8) + " " +
               at(-r * 1.1, r * 0.8) + "\"" + attributes + ">";
    case 3:
        return "<polygon points=\"" + at(0, -r * 1.3) + " " + at(r * 1.3, 0) + " " +
               at(0, r * 1.3) + " " + at(-r * 1.3, 0) + "\"" + attributes + ">";
    case 4:
        return "<polygon points=\"" + at(0, r * 1.2) + " " + at(r * 1.1, -r * 0.8) + " " +
               at(-r * 1.1, -r * 0.8) + "\"" + attributes + ">";
    default:
        return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(r) + "\"" +
               attributes + ">";
    }
}

const char* MarkerEnd(int shape)
{
    switch (shape % kShapes)
    {
    case 1:
        return "</rect>";
    case 2:
    case 3:
    case 4:
        return "</polygon>";
    default:
        return "</circle>";
    }
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Label(const std::string& name, const std::string& unit)
{
    return unit.empty() ? name : name + " [" + unit + "]";
}

struct Range
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void Take(double v)
    {
        if (std::isfinite(v))
        {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    void Settle()
    {
        if (!(low <= high))
            low = 0, high = 1;
        std::tie(low, high) = AxisSpan(low, high);
    }
    // Where `v` falls from low (0) to high (1); in halves, so that no
    // difference of two finite numbers overflows.
    double Fraction(double v) const { return (v / 2 - low / 2) / (high / 2 - low / 2); }
};

// Every tick gets the digits that tell it from its neighbours; numbers too
// large or too small for a fixed point come in exponent form.
std::string TickText(double value, double step)
{
    char text[48];
    const double size = std::max(std::abs(value), std::abs(step));
    if (!(step > 0) || !std::isfinite(step))
        std::snprintf(text, sizeof text, "%.17g", value);
    else if (size >= 1e9 || step < 1e-6)
    {
        // In logarithms: a huge value over a tiny step overflows.
        const double digits = std::ceil(std::log10(size) - std::log10(step)) + 1;
        std::snprintf(
            text, sizeof text, "%.*g",
            static_cast<int>(std::clamp(std::isfinite(digits) ? digits : 17.0, 2.0, 17.0)), value);
    }
    else
    {
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step))));
        std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 9), value);
    }
    const std::string shown = text;
    return shown == "-0" || (shown.rfind("-0", 0) == 0 && value == 0) ? "0" : shown;
}

bool Finite(const PlotPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

std::string EscapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::pair<double, double> AxisSpan(double low, double high)
{
    const double max = std::numeric_limits<double>::max();
    const double mid = low / 2 + high / 2;
    const double halfSpan = high / 2 - low / 2;
    // Values a millionth of a millionth apart are one value on any axis.
    if (!(halfSpan > std::abs(mid) * 1e-12))
    {
        const double pad = mid == 0 ? 1 : std::max(std::abs(mid) * 0.1, 1e-300);
        return {std::max(mid - pad, -max), std::min(mid + pad, max)};
    }
    // A margin keeps the outermost points off the frame.
    const double pad = halfSpan * 0.1;
    return {std::max(low - pad, -max), std::min(high + pad, max)};
}

std::vector<double> NiceTicks(double low, double high, int count)
{
    const double halfSpan = high / 2 - low / 2;
    if (!(halfSpan > 0) || !std::isfinite(halfSpan) || count < 1)
        return {low};
    // The rough step and its power of ten by logarithms: a span of two
    // huge numbers of opposite sign does not fit in a double.
    const double roughLog = std::log10(halfSpan) + std::log10(2.0 / count);
    const double magnitude = std::pow(10, std::floor(roughLog));
    const double rough = std::pow(10, roughLog);
    double step = magnitude * 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0})
        if (magnitude * factor >= rough * (1 - 1e-12))
        {
            step = magnitude * factor;
            break;
        }
    if (!std::isfinite(step) || !(step > 0))
        return {low, high};
    // Ticks by their index, not by adding steps: a step below the values'
    // resolution adds nothing, and the count stays bounded however they round.
    const double first = std::ceil(low / step), last = std::floor(high / step);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > 4.0 * count + 1)
        return {low, high};
    std::vector<double> ticks;
    const int steps = static_cast<int>(last - first);
    for (int i = 0; i <= steps; ++i)
    {
        const double t = (first + i) * step;
        if (ticks.empty() || t > ticks.back())
            ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    }
    if (ticks.empty())
        ticks.push_back(low);
    return ticks;
}

std::string KnownVerdictClass(const std::string& verdict)
{
    for (const char* known : {"pass", "fail", "inconclusive", "error", "aborted"})
        if (verdict == known)
            return known;
    return "";
}

std::string RenderSvg(const Plot& plot)
{
    Range xs, ys;
    std::size_t count = 0;
    for (const auto& series : plot.series)
        for (const auto& p : series.points)
        {
            if (!Finite(p))
                continue;
            xs.Take(p.x);
            ys.Take(p.y);
            if (p.low)
                ys.Take(*p.low);
            if (p.high)
                ys.Take(*p.high);
            ++count;
        }
    xs.Settle();
    ys.Settle();
    // The legend goes under the plot, never over its points.
    const bool legend = plot.series.size() > 1;
    const double height =
        kHeight + (legend ? kLegendRow * static_cast<double>(plot.series.size()) + 6 : 0);
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    const auto x = [&](double x) { return kLeft + xs.Fraction(x) * plotW; };
    const auto y = [&](double y) { return kTop + plotH - ys.Fraction(y) * plotH; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" data-plot=\"" +
                      EscapeHtml(plot.id) + "\" data-points=\"" + std::to_string(count) +
                      "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) + "\" width=\"" +
                      Number(kWidth) + "\" height=\"" + Number(height) + "\" role=\"img\"><title>" +
                      EscapeHtml(plot.title) + "</title>";
    svg += "<text x=\"" + Number(kWidth / 2) +
           "\" y=\"20\" text-anchor=\"middle\" class=\"plot-title\">" + EscapeHtml(plot.title) +
           "</text>";
    if (!plot.note.empty())
        svg += "<text x=\"" + Number(kWidth / 2) +
               "\" y=\"31\" text-anchor=\"middle\" class=\"plot-note\" font-size=\"9\">" +
               EscapeHtml(plot.note) + "</text>";
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" + Number(plotW) +
           "\" height=\"" + Number(plotH) + "\" fill=\"none\" stroke=\"#444\"/>";
    const auto xTicks = NiceTicks(xs.low, xs.high, 6);
    const auto yTicks = NiceTicks(ys.low, ys.high, 5);
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1;
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;
    for (const double t : xTicks)
        svg += "<line x1=\"" + Number(x(t)) + "\" y1=\"" + Number(kTop) + "\" x2=\"" +
               Number(x(t)) + "\" y2=\"" + Number(kTop + plotH + 5) +
               "\" stroke=\"#ddd\"/><text x=\"" + Number(x(t)) + "\" y=\"" +
               Number(kTop + plotH + 18) + "\" text-anchor=\"middle\" class=\"tick\">" +
               TickText(t, xStep) + "</text>";
    for (const double t : yTicks)
        svg += "<line x1=\"" + Number(kLeft - 5) + "\" y1=\"" + Number(y(t)) + "\" x2=\"" +
               Number(kLeft + plotW) + "\" y2=\"" + Number(y(t)) +
               "\" stroke=\"#ddd\"/><text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(y(t) + 4) +
               "\" text-anchor=\"end\" class=\"tick\">" + TickText(t, yStep) + "</text>";
    svg += "<text x=\"" + Number(kLeft + plotW / 2) + "\" y=\"" + Number(kHeight - 10) +
           "\" text-anchor=\"middle\" class=\"axis-label\">" +
           EscapeHtml(Label(plot.xLabel, plot.xUnit)) + "</text>";
    svg += "<text transform=\"translate(16 " + Number(kTop + plotH / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" class=\"axis-label\">" +
           EscapeHtml(Label(plot.yLabel, plot.yUnit)) + "</text>";

    for (std::size_t s = 0; s < plot.series.size(); ++s)
    {
        const char* colour = kSeriesColours[s % std::size(kSeriesColours)];
        std::vector<PlotPoint> points;
        points.reserve(plot.series[s].points.size());
        for (const auto& p : plot.series[s].points)
            if (Finite(p))
                points.push_back(p);
        // Each point's limits as a level stretch halfway to its neighbours:
        // limits may change from point to point (a limit per frequency). In
        // a long series, neighbours with the same limit share one stretch.
        const bool joinEqualLimits = points.size() > 100;
        for (const auto& [name, boundOf] :
             {std::pair{"low", &PlotPoint::low}, std::pair{"high", &PlotPoint::high}})
            for (std::size_t i = 0; i < points.size(); ++i)
            {
                const auto& bound = points[i].*boundOf;
                if (!bound || !std::isfinite(*bound))
                    continue;
                std::size_t end = i;
                while (joinEqualLimits && end + 1 < points.size() &&
                       points[end + 1].*boundOf == bound)
                    ++end;
                const double from =
                    i == 0 ? x(points[i].x) - 8 : (x(points[i - 1].x) + x(points[i].x)) / 2;
                const double to = end + 1 == points.size()
                                      ? x(points[end].x) + 8
                                      : (x(points[end].x) + x(points[end + 1].x)) / 2;
                svg += std::string("<line class=\"limit\" data-limit=\"") + name + "\" x1=\"" +
                       Number(from) + "\" y1=\"" + Number(y(*bound)) + "\" x2=\"" + Number(to) +
                       "\" y2=\"" + Number(y(*bound)) +
                       "\" stroke=\"#d62728\" stroke-dasharray=\"6 4\"/>";
                i = end;
            }
        std::string line;
        for (const auto& p : points)
            line += Number(x(p.x)) + "," + Number(y(p.y)) + " ";
        const auto& series = plot.series[s];
        // Earlier series wider: a later one on top of it leaves its colour at the edges.
        const double width =
            1.5 + 1.2 * static_cast<double>(std::min<std::size_t>(plot.series.size() - 1 - s, 4));
        const int shape = static_cast<int>(s);
        svg += "<polyline class=\"series\" data-series=\"" + EscapeHtml(series.name) +
               "\" data-points=\"" + std::to_string(points.size()) + "\" points=\"" + line +
               "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + Number(width) +
               "\" stroke-opacity=\"0.85\"/>";
        if (plot.markers)
            for (const auto& p : points)
            {
                const char* outline = VerdictOutline(p.verdict);
                const std::string attributes =
                    " class=\"point\" data-verdict=\"" + EscapeHtml(p.verdict) + "\" fill=\"" +
                    colour + "\" stroke=\"" + (outline ? outline : "#fff") + "\" stroke-width=\"" +
                    (outline ? "2.2" : "0.8") + "\"";
                svg += Marker(shape, x(p.x), y(p.y), outline ? 4.5 : 3.5, attributes) + "<title>" +
                       EscapeHtml(series.name + ": " + FormatNumber(p.x) + ", " +
                                  FormatNumber(p.y) + (p.verdict.empty() ? "" : " " + p.verdict)) +
                       "</title>" + MarkerEnd(shape);
            }
        if (legend)
        {
            const double y = kHeight + 4 + kLegendRow * static_cast<double>(s);
            svg += "<g class=\"legend\" data-series=\"" + EscapeHtml(series.name) +
                   "\"><line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" +
                   Number(kLeft + 24) + "\" y2=\"" + Number(y) + "\" stroke=\"" + colour +
                   "\" stroke-width=\"2\"/>" +
                   Marker(shape, kLeft + 12, y, 3.5, " fill=\"" + std::string(colour) + "\"") +
                   MarkerEnd(shape) + "<text x=\"" + Number(kLeft + 32) + "\" y=\"" +
                   Number(y + 4) + "\" fill=\"#222\">" + EscapeHtml(series.name) + "</text></g>";
        }
    }
    return svg + "</svg>";
}

} // namespace Tollmark::Varnock::Runtime
