// The SVG charts: axes for any finite values, ticks, markers and escaping.
#include "runtime/results/SvgPlot.h"
#include "runtime/results/ThinnedSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// Feeds value lists to the chart code and checks the SVG text that comes back. PlotOf makes a plot
// of one series whose x is the index of each value, RenderSvg turns it into text, and the tests
// read that text with searches and regular expressions, so they depend on the spelling and order
// of its attributes. AxisSpan, NiceTicks and KnownVerdictClass are also called directly.
// ThinnedSeries is tested without a plot, by adding points and comparing what it kept.
Plot PlotOf(const std::vector<double>& ys)
{
    Plot plot;
    plot.id = "p";
    PlotSeries series{"s", {}};
    for (std::size_t i = 0; i < ys.size(); ++i)
        series.points.push_back({static_cast<double>(i), ys[i], "", {}, {}});
    plot.series.push_back(series);
    return plot;
}

// The y tick labels of a rendered plot.
std::vector<std::string> YTickTexts(const std::string& svg)
{
    std::vector<std::string> texts;
    // Group 1 is the label. The pattern spells out the attributes in the renderer's order and must
    // change with it.
    const std::regex tick("text-anchor=\"end\" class=\"tick\">([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it)
        texts.push_back((*it)[1]);
    return texts;
}

TEST(SvgPlot, AnyFiniteValuesGetAnAxisWithFewDistinctTicks)
{
    // This is the next double above 1, not the distance to it, so the rows below can use it as a
    // value.
    const double ulp = std::nextafter(1.0, 2.0);
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Unequal values get a margin of 5 % of their range: -3.5 to 7.25 is 10.75 wide, so 0.5375 is
    // added at each end. Equal values have no range and get 10 % of their size, 5 giving 4.5 to
    // 5.5, and zeros get -1 to 1. From -max to max no margin is expected, since a wider span would
    // overflow.
    const struct
    {
        const char* what;
        std::vector<double> values;
        double spanLow, spanHigh; // NaN: not checked
    } cases[] = {
        {"equal", {5, 5, 5}, 4.5, 5.5},
        {"equal zeros", {0, 0}, -1, 1},
        {"one ulp apart", {1, ulp, 1}, 0.9, 1.1},
        {"two ulps apart", {1, std::nextafter(ulp, 2.0)}, 0.9, 1.1},
        {"huge, of both signs", {-max, max, 0}, -max, max},
        {"huge and equal", {max, max}, NAN, NAN},
        {"huge, negative and alone", {-max}, NAN, NAN},
        {"tiny", {tiny, 2 * tiny, 0}, NAN, NAN},
        {"tiny and equal", {1e-300, 1e-300}, 0.9e-300, 1.1e-300},
        {"subnormal and alone", {2.1214213734e-314}, -1e-300, 1e-300},
        {"mixed signs", {-3.5, 2e-9, 7.25}, -4.0375, 7.7875},
    };
    for (const auto& c : cases)
    {
        double low = c.values.front(), high = low;
        for (const double v : c.values)
            low = std::min(low, v), high = std::max(high, v);
        const auto [from, to] = AxisSpan(low, high);
        EXPECT_LT(from, to) << c.what;
        EXPECT_LE(from, low) << c.what;
        EXPECT_GE(to, high) << c.what;
        if (!std::isnan(c.spanLow))
        {
            // The tolerance grows with the bound, about 4.5e-9 for 4.5. For bounds near 1e-300 the
            // fixed 1e-12 decides.
            EXPECT_NEAR(from, c.spanLow, std::abs(c.spanLow) * 1e-9 + 1e-12) << c.what;
            EXPECT_NEAR(to, c.spanHigh, std::abs(c.spanHigh) * 1e-9 + 1e-12) << c.what;
        }
        // The 5 is a wish and not a bound: from 1 to 22 ticks are accepted.
        const auto ticks = NiceTicks(from, to, 5);
        EXPECT_GE(ticks.size(), 1u) << c.what;
        EXPECT_LE(ticks.size(), 22u) << c.what;
        const auto svg = RenderSvg(PlotOf(c.values));
        // An overflow such as max - (-max) would reach the text as "inf", and a division of zero
        // by zero as "nan".
        EXPECT_EQ(svg.find("nan"), std::string::npos) << c.what;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << c.what;
        const auto texts = YTickTexts(svg);
        // A set drops duplicates, so the sizes agree only if no two labels are equal. Values one
        // ulp apart would break this if the labels had too few digits.
        EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size())
            << c.what << ": every tick reads differently";
    }
}

TEST(SvgPlot, PointsThatAreNotFiniteAreLeftOutAndUnknownVerdictsAreText)
{
    auto plot = PlotOf({1, NAN, 2, INFINITY});
    // The verdict goes on a finite point, because a point left out could not show how its text is
    // written.
    plot.series[0].points[0].verdict = "<b onmouseover=x>";
    const auto svg = RenderSvg(plot);
    EXPECT_NE(svg.find("data-points=\"2\""), std::string::npos);
    EXPECT_EQ(svg.find("<b "), std::string::npos);
    EXPECT_NE(svg.find("&lt;b onmouseover=x&gt;"), std::string::npos);
    EXPECT_EQ(KnownVerdictClass("fail"), "fail");
    // A word that is not a known verdict gives an empty class, so its quote never gets into the
    // attribute.
    EXPECT_EQ(KnownVerdictClass("x\" onclick=\"y"), "");
}

TEST(ThinnedSeries, FewPointsStayAsTheyCameManyKeepEachColumnsExtremes)
{
    ThinnedSeries few(8);
    for (const double x : {3.0, 1.0, std::nan(""), 2.0})
        few.Add({x, x * 10, "", {}, {}});
    EXPECT_FALSE(few.Thinned());
    // The point whose x is NaN is dropped when added and not counted, so 3 of the 4 are seen.
    EXPECT_EQ(few.Seen(), 3u);
    ASSERT_EQ(few.Points(false).size(), 3u);
    EXPECT_EQ(few.Points(false)[0].x, 3.0) << "in the order given";
    EXPECT_EQ(few.Points(true)[0].x, 1.0) << "sorted by x";

    // A dense series that keeps reaching past its columns on both sides.
    ThinnedSeries many;
    double lowest = INFINITY, highest = -INFINITY;
    for (int i = 0; i < 100000; ++i)
    {
        // The sign alternates while the distance grows: 0.01, -0.02, 0.03 and so on to 999.99.
        // From the second point on, each lies outside the range seen before on its side.
        const double x = (i % 2 ? 1 : -1) * i * 0.01;
        const double y = std::sin(i * 0.001) * i;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        many.Add({x, y, i == 4321 ? "fail" : "", {}, {}});
    }
    EXPECT_TRUE(many.Thinned());
    EXPECT_EQ(many.Seen(), 100000u);
    const auto points = many.Points(false);
    // A column gives at most two points, its lowest and its highest.
    EXPECT_LE(points.size(), 2 * ThinnedSeries::kPlotColumns);
    // Widening to both sides in turn leaves the points a quarter of the
    // columns at worst.
    EXPECT_GT(points.size(), ThinnedSeries::kPlotColumns / 2) << "the columns are used";
    double shownLow = INFINITY, shownHigh = -INFINITY;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        shownLow = std::min(shownLow, points[i].y);
        shownHigh = std::max(shownHigh, points[i].y);
        if (i > 0)
        {
            EXPECT_LE(points[i - 1].x, points[i].x) << "in x order";
        }
    }
    // Exact comparison works because points are kept as they were added, not averaged.
    EXPECT_EQ(shownLow, lowest);
    EXPECT_EQ(shownHigh, highest);
}

// Two series of equal values both show: each its marker shape and colour,
// a failing point outlined, the legend under the plot area.
TEST(SvgPlot, CoincidentSeriesStayApartAndTheLegendLeavesThePointsFree)
{
    Plot plot = PlotOf({1, 2, 3});
    plot.series[0].name = "before";
    // The copy is made before the second name and the verdict are set, so both series have the
    // same coordinates and differ only in those.
    plot.series.push_back(plot.series[0]);
    plot.series[1].name = "after";
    plot.series[1].points[1].verdict = "fail";
    const auto svg = RenderSvg(plot);
    EXPECT_EQ(std::regex_search(svg, std::regex("<circle [^>]*class=\"point\"")), true);
    EXPECT_EQ(std::regex_search(svg, std::regex("<rect [^>]*class=\"point\"")), true);
    std::set<std::string> fills;
    // The groups are verdict, fill and stroke. A point without a verdict matches too, as the first
    // group may be empty.
    const std::regex point("class=\"point\" data-verdict=\"([a-z]*)\" fill=\"([^\"]*)\" "
                           "stroke=\"([^\"]*)\"");
    std::size_t outlined = 0;
    for (std::sregex_iterator it(svg.begin(), svg.end(), point), end; it != end; ++it)
    {
        fills.insert((*it)[2]);
        if ((*it)[1] == "fail")
        {
            ++outlined;
            EXPECT_EQ((*it)[3], "#d62728") << "the verdict is the outline";
        }
    }
    // A failing point filled in a colour of its own would make this 3.
    EXPECT_EQ(fills.size(), 2u) << "the series keep their colours, a failing point too";
    EXPECT_EQ(outlined, 1u);
    // The plot area ends at y 306 (360 less its bottom margin); every legend entry is below.
    const std::regex legend("class=\"legend\"[^>]*><line x1=\"[0-9.]+\" y1=\"([0-9.]+)\"");
    std::size_t entries = 0;
    for (std::sregex_iterator it(svg.begin(), svg.end(), legend), end; it != end; ++it, ++entries)
        EXPECT_GT(std::stod((*it)[1]), 306.0);
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(RenderSvg(PlotOf({1, 2})).find("class=\"legend\""), std::string::npos)
        << "no legend for one series";
}

} // namespace
