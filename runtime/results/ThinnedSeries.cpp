// A plot series kept to the points a plot can show.
#include "runtime/results/ThinnedSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tollmark::Varnock::Runtime
{

// Collects points exactly at first, then switches once to columns of x that each keep their lowest
// and highest point. Add counts a point and either stores it or hands it to Place, which calls
// Widen until the point fits. Points reads whichever store is in use, and a filled columns_ is
// what marks the switch. The column count is made even and at least 2 because Widen merges columns
// in pairs.
ThinnedSeries::ThinnedSeries(std::size_t columns)
    : columnCount_(std::max<std::size_t>(2, columns + columns % 2))
{
}

void ThinnedSeries::Add(const PlotPoint& point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    ++seen_;
    if (!Thinned())
    {
        exact_.push_back(point);
        // With 276 columns, 552 points stay exact and the 553rd starts the columns.
        if (exact_.size() > 2 * columnCount_)
            StartColumns();
        return;
    }
    Place(point);
}

void ThinnedSeries::StartColumns()
{
    double low = exact_.front().x, high = low;
    for (const auto& p : exact_)
    {
        low = std::min(low, p.x);
        high = std::max(high, p.x);
    }
    // Halves: the span of any two finite numbers is finite so.
    const double halfSpan = high / 2 - low / 2;
    // The tiny excess keeps the highest x inside the last column, whose right edge is exclusive.
    // For x from 0 to 552 and 276 columns the width is just over 2, so 552 lands in column 275.
    width_ = halfSpan / static_cast<double>(columnCount_) * 2 * (1 + 1e-9);
    // When every x is equal the width would be 0 and Place would divide by it.
    if (!(width_ > 0) || !std::isfinite(width_))
        width_ = std::max(std::abs(low) * 1e-9, std::numeric_limits<double>::min());
    origin_ = low;
    columns_.assign(columnCount_, {});
    std::vector<PlotPoint> points;
    points.swap(exact_);
    for (const auto& p : points)
        Place(p);
}

void ThinnedSeries::Place(const PlotPoint& point)
{
    // Each widening doubles the width: from the smallest to the largest
    // double takes a few thousand at most.
    for (int widened = 0; widened < 4200; ++widened)
    {
        if (point.x < origin_)
            Widen(true);
        else if (point.x - origin_ >= width_ * static_cast<double>(columnCount_) &&
                 std::isfinite(width_ * static_cast<double>(columnCount_)))
            Widen(false);
        else
            break;
    }
    // The clamp keeps the index valid when rounding, or a quotient that is not finite, would put
    // it outside the columns.
    const double at = std::floor((point.x - origin_) / width_);
    const auto index = static_cast<std::size_t>(
        std::clamp(std::isfinite(at) ? at : 0.0, 0.0, static_cast<double>(columnCount_ - 1)));
    auto& column = columns_[index];
    if (!column.used)
    {
        column = {true, point, point};
        return;
    }
    // Strict comparisons keep the earlier point when two share the same y.
    if (point.y < column.low.y)
        column.low = point;
    if (point.y > column.high.y)
        column.high = point;
}

void ThinnedSeries::Widen(bool toTheLeft)
{
    // The old columns fill one half of the new ones. With 4 columns, widening left sends 0 and 1
    // to column 2, and 2 and 3 to column 3.
    const std::size_t half = columnCount_ / 2;
    std::vector<Column> wider(columnCount_);
    for (std::size_t i = 0; i < columnCount_; ++i)
    {
        if (!columns_[i].used)
            continue;
        auto& into = wider[toTheLeft ? half + i / 2 : i / 2];
        const auto& from = columns_[i];
        if (!into.used)
            into = from;
        else
        {
            if (from.low.y < into.low.y)
                into.low = from.low;
            if (from.high.y > into.high.y)
                into.high = from.high;
        }
    }
    // The origin moves by the whole old span, so this must come before the width doubles.
    if (toTheLeft)
        origin_ -= width_ * static_cast<double>(columnCount_);
    width_ *= 2;
    if (!std::isfinite(origin_))
        origin_ = -std::numeric_limits<double>::max();
    columns_.swap(wider);
}

std::vector<PlotPoint> ThinnedSeries::Points(bool sortByX) const
{
    if (!Thinned())
    {
        auto points = exact_;
        if (sortByX)
            std::stable_sort(points.begin(), points.end(),
                             [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; });
        return points;
    }
    std::vector<PlotPoint> points;
    points.reserve(2 * columnCount_);
    for (const auto& column : columns_)
    {
        if (!column.used)
            continue;
        const bool lowFirst = column.low.x <= column.high.x;
        points.push_back(lowFirst ? column.low : column.high);
        // A column whose low and high are the same position gives one point, not two.
        if (column.low.x != column.high.x || column.low.y != column.high.y)
            points.push_back(lowFirst ? column.high : column.low);
    }
    return points;
}

} // namespace Tollmark::Varnock::Runtime
