// A plot series kept to the points a plot can show.
#pragma once

#include "runtime/results/SvgPlot.h"

#include <cstddef>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The points of one plot series as they arrive, in any number and x order,
// kept to what a plot can show: every point while there are few, and once
// there are more than twice the columns, the lowest and the highest point
// of each of `columns` equal stretches of x (the columns widen as new
// points fall outside them). Its memory is bounded by `columns` whatever
// it is given; points that are not finite are left out.
class ThinnedSeries
{
public:
    explicit ThinnedSeries(std::size_t columns = kPlotColumns);

    void Add(const PlotPoint& point);
    // Points given (finite ones), drawn or not.
    std::size_t Seen() const { return seen_; }
    bool Thinned() const { return !columns_.empty(); }
    // The points to draw: in the order given while not thinned (sorted by
    // x when `sortByX`), otherwise column by column, low x first.
    std::vector<PlotPoint> Points(bool sortByX) const;

    // Columns of two pixels over the plot's width (550 px): a line of 1.5 px
    // shows no more. An even number: two columns become one as they widen.
    static constexpr std::size_t kPlotColumns = 276;

private:
    struct Column
    {
        bool used = false;
        PlotPoint low, high; // by y
    };
    void StartColumns();
    void Place(const PlotPoint& point);
    void Widen(bool toTheLeft);

    std::size_t columnCount_;
    std::size_t seen_ = 0;
    std::vector<PlotPoint> exact_;
    std::vector<Column> columns_;
    double origin_ = 0, width_ = 0;
};

} // namespace Tollmark::Varnock::Runtime
