// Feeds value sets to the plot renderer: the input's bytes are doubles (any
// bit pattern: equal, one ulp apart, huge, tiny, mixed signs, not finite),
// taken as x, y and limit values of up to three series, drawn as they come
// and thinned. Whatever the values, the plot must come out, with bounded
// ticks and no coordinate that is not a number.

#include "runtime/results/SvgPlot.h"
#include "runtime/results/ThinnedSeries.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace Tollmark::Varnock::Runtime;

double DoubleAt(const std::uint8_t* data)
{
    double value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

void CheckTicks(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high) || low > high)
        return;
    const auto [from, to] = AxisSpan(low, high);
    if (!std::isfinite(from) || !std::isfinite(to) || !(from < to))
        std::abort(); // a degenerate or overflowing axis
    for (const int count : {5, 6})
        if (NiceTicks(from, to, count).size() > 4u * count + 2)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    ++data;
    --size;
    Plot plot;
    plot.id = "fuzz";
    plot.markers = (flags & 1) != 0;
    const std::size_t seriesCount = 1 + (flags >> 1) % 3;
    const bool withLimits = (flags & 8) != 0;
    plot.series.resize(seriesCount);
    // Small columns, so that short inputs reach the thinned form too.
    std::vector<ThinnedSeries> thinned(seriesCount, ThinnedSeries(4));
    const std::size_t stride = withLimits ? 24 : 16;
    double low = INFINITY, high = -INFINITY;
    for (std::size_t at = 0, n = 0; at + stride <= size; at += stride, ++n)
    {
        PlotPoint point{
            DoubleAt(data + at), DoubleAt(data + at + 8), n % 3 ? "pass" : "fail", {}, {}};
        if (withLimits)
            (n % 2 ? point.low : point.high) = DoubleAt(data + at + 16);
        plot.series[n % seriesCount].points.push_back(point);
        thinned[n % seriesCount].Add(point);
        for (const double v : {point.x, point.y})
            if (std::isfinite(v))
            {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    }
    CheckTicks(low, high);
    for (const auto& series : {RenderSvg(plot), [&]
                               {
                                   Plot thin = plot;
                                   for (std::size_t s = 0; s < seriesCount; ++s)
                                       thin.series[s].points = thinned[s].Points(true);
                                   return RenderSvg(thin);
                               }()})
    {
        for (const char* wrong : {"nan", "inf"})
            if (series.find(wrong) != std::string::npos)
                std::abort();
        // A legend entry per series of a plot of several, none for one.
        std::size_t legends = 0;
        for (auto at = series.find("class=\"legend\""); at != std::string::npos;
             at = series.find("class=\"legend\"", at + 1))
            ++legends;
        if (legends != (seriesCount > 1 ? seriesCount : 0))
            std::abort();
    }
    for (const auto& series : thinned)
        if (series.Points(false).size() > 2 * 4 + 1)
            std::abort(); // more than the columns hold
    return 0;
}
