#include "runtime/results/SvgPlot.h"

#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Varnock::Runtime
{
namespace
{

constexpr double kWidth = 640, kHeight = 360;
constexpr double kLeft = 70, kRight = 20, kTop = 34, kBottom = 54;
const char* const kSeriesColours[] = {"#1f77b4", "#9467bd", "#8c564b",
                                      "#17becf", "#7f7f7f", "#bcbd22"};

const char* VerdictColour(const std::string& verdict)
{
    if (verdict == "pass")
        return "#2ca02c";
    if (verdict == "fail" || verdict == "error")
        return "#d62728";
    if (verdict == "inconclusive")
        return "#ff7f0e";
    return nullptr;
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
        // A margin keeps the outermost points off the frame.
        const double pad = low == high ? (low == 0 ? 1 : std::abs(low) * 0.1) : (high - low) * 0.05;
        low -= pad;
        high += pad;
    }
};

std::string TickText(double value, double step)
{
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step))));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 9), value);
    return std::string(text) == "-0" ? "0" : text;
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

std::vector<double> NiceTicks(double low, double high, int count)
{
    const double span = high - low;
    if (!(span > 0) || count < 1)
        return {low};
    const double rough = span / count;
    const double magnitude = std::pow(10, std::floor(std::log10(rough)));
    double step = magnitude;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (magnitude * factor >= rough)
        {
            step = magnitude * factor;
            break;
        }
    std::vector<double> ticks;
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    return ticks;
}

std::string RenderSvg(const Plot& plot)
{
    Range xs, ys;
    std::size_t count = 0;
    for (const auto& series : plot.series)
        for (const auto& p : series.points)
        {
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
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    const auto X = [&](double x) { return kLeft + (x - xs.low) / (xs.high - xs.low) * plotW; };
    const auto Y = [&](double y)
    { return kTop + plotH - (y - ys.low) / (ys.high - ys.low) * plotH; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" data-plot=\"" +
                      EscapeHtml(plot.id) + "\" data-points=\"" + std::to_string(count) +
                      "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) + "\" width=\"" +
                      Number(kWidth) + "\" height=\"" + Number(kHeight) +
                      "\" role=\"img\"><title>" + EscapeHtml(plot.title) + "</title>";
    svg += "<text x=\"" + Number(kWidth / 2) +
           "\" y=\"20\" text-anchor=\"middle\" class=\"plot-title\">" + EscapeHtml(plot.title) +
           "</text>";
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" + Number(plotW) +
           "\" height=\"" + Number(plotH) + "\" fill=\"none\" stroke=\"#444\"/>";
    const auto xTicks = NiceTicks(xs.low, xs.high, 6);
    const auto yTicks = NiceTicks(ys.low, ys.high, 5);
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1;
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;
    for (const double t : xTicks)
        svg += "<line x1=\"" + Number(X(t)) + "\" y1=\"" + Number(kTop) + "\" x2=\"" +
               Number(X(t)) + "\" y2=\"" + Number(kTop + plotH + 5) +
               "\" stroke=\"#ddd\"/><text x=\"" + Number(X(t)) + "\" y=\"" +
               Number(kTop + plotH + 18) + "\" text-anchor=\"middle\" class=\"tick\">" +
               TickText(t, xStep) + "</text>";
    for (const double t : yTicks)
        svg += "<line x1=\"" + Number(kLeft - 5) + "\" y1=\"" + Number(Y(t)) + "\" x2=\"" +
               Number(kLeft + plotW) + "\" y2=\"" + Number(Y(t)) +
               "\" stroke=\"#ddd\"/><text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(Y(t) + 4) +
               "\" text-anchor=\"end\" class=\"tick\">" + TickText(t, yStep) + "</text>";
    svg += "<text x=\"" + Number(kLeft + plotW / 2) + "\" y=\"" + Number(kHeight - 10) +
           "\" text-anchor=\"middle\" class=\"axis-label\">" +
           EscapeHtml(Label(plot.xLabel, plot.xUnit)) + "</text>";
    svg += "<text transform=\"translate(16 " + Number(kTop + plotH / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" class=\"axis-label\">" +
           EscapeHtml(Label(plot.yLabel, plot.yUnit)) + "</text>";

    for (std::size_t s = 0; s < plot.series.size(); ++s)
    {
        const auto& series = plot.series[s];
        const char* colour = kSeriesColours[s % std::size(kSeriesColours)];
        // Each point's limits as a level stretch halfway to its neighbours:
        // limits may change from point to point (a limit per frequency).
        const auto& points = series.points;
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            const double from =
                i == 0 ? X(points[i].x) - 8 : (X(points[i - 1].x) + X(points[i].x)) / 2;
            const double to = i + 1 == points.size() ? X(points[i].x) + 8
                                                     : (X(points[i].x) + X(points[i + 1].x)) / 2;
            for (const auto& [bound, name] :
                 {std::pair{points[i].low, "low"}, std::pair{points[i].high, "high"}})
                if (bound)
                    svg += std::string("<line class=\"limit\" data-limit=\"") + name + "\" x1=\"" +
                           Number(from) + "\" y1=\"" + Number(Y(*bound)) + "\" x2=\"" + Number(to) +
                           "\" y2=\"" + Number(Y(*bound)) +
                           "\" stroke=\"#d62728\" stroke-dasharray=\"6 4\"/>";
        }
        std::string line;
        for (const auto& p : series.points)
            line += Number(X(p.x)) + "," + Number(Y(p.y)) + " ";
        svg += "<polyline class=\"series\" data-series=\"" + EscapeHtml(series.name) +
               "\" data-points=\"" + std::to_string(series.points.size()) + "\" points=\"" + line +
               "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>";
        if (plot.markers)
            for (const auto& p : series.points)
            {
                const char* fill = VerdictColour(p.verdict);
                svg += "<circle class=\"point\" cx=\"" + Number(X(p.x)) + "\" cy=\"" +
                       Number(Y(p.y)) + "\" r=\"3.5\" fill=\"" + (fill ? fill : colour) +
                       "\"><title>" + EscapeHtml(FormatNumber(p.x) + ": " + FormatNumber(p.y)) +
                       (p.verdict.empty() ? "" : " " + p.verdict) + "</title></circle>";
            }
        if (plot.series.size() > 1)
            svg += "<text x=\"" + Number(kLeft + plotW - 4) + "\" y=\"" +
                   Number(kTop + 14 + 14 * static_cast<double>(s)) +
                   "\" text-anchor=\"end\" class=\"legend\" fill=\"" + colour + "\">" +
                   EscapeHtml(series.name) + "</text>";
    }
    return svg + "</svg>";
}

} // namespace Varnock::Runtime
