/*
 * Estimates how much amplifier distortion remains after a predistortion fit. update gets from
 * floor the residual the configured model cannot go below, then moves the measured residual part
 * of the way there. No state is kept, so repeated updates progress only if the caller passes in a
 * newer measurement each time.
 */
#include "sim/model/DpdModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace analyzer_sim
{
namespace
{
constexpr double kResidualPerOrderStep = 0.6;
constexpr double kReferenceRangeDb = 30.0;

double floorOf(double steps, const DpdFit& fit)
{
    const double model =
        std::min(1.0, std::pow(kResidualPerOrderStep, std::max(steps, 0.0)) *
                          std::sqrt(std::max(fit.rangeDb, 0.0) / kReferenceRangeDb));
    // At 100 % the share is 0.5, so a model floor of 0.2 rises to 0.2 + 0.8 * 0.5 = 0.6.
    const double tradeoff = std::clamp(fit.tradeoffPct, 0.0, 100.0) / 200.0;
    return model + (1.0 - model) * tradeoff;
}

double converge(double residual, double floor)
{
    return floor + (residual - floor) * DpdModel::kConvergence;
}
} // namespace

std::optional<std::pair<int, int>> DpdModel::parseOrder(const std::string& order)
{
    int a = -1, b = -1;
    char dash = 0, extra = 0;
    // The trailing %c catches leftover text: "1-9x" converts four items and matches neither
    // accepted count.
    const int n = std::sscanf(order.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1 && order.find_first_not_of("0123456789") == std::string::npos && a <= kMaxOrder)
        return std::pair{a, a};
    if (n == 3 && dash == '-' && a >= 0 && a <= b && b <= kMaxOrder)
        return std::pair{a, b};
    return std::nullopt;
}

Linearisation DpdModel::floor(const DpdFit& fit)
{
    // Unreadable text counts as order 1, which gives zero steps and so no gain from the order.
    const int amam = parseOrder(fit.amamOrder).value_or(std::pair{1, 1}).second;
    const int ampm = parseOrder(fit.ampmOrder).value_or(std::pair{0, 0}).second;
    return Linearisation{floorOf((amam - 1) / 2.0, fit), floorOf(ampm / 2.0, fit)};
}

Linearisation DpdModel::update(const Linearisation& measuredWith, const DpdFit& fit)
{
    const Linearisation f = floor(fit);
    return Linearisation{converge(measuredWith.amam, f.amam), converge(measuredWith.ampm, f.ampm)};
}

} // namespace analyzer_sim
