// The transforms through FFTW's plans, one per length and direction.

#include "sim/signal/Fft.h"

#include <fftw3.h>
#include <map>
#include <mutex>
#include <utility>

namespace Tollmark::Varnock::Sim::Signal
{
namespace
{
// FFTW's planner is not reentrant; the plans it makes are. They live until
// the program ends, and go with FFTW's own memory then.
std::mutex plannerMutex;

struct Plans
{
    std::map<std::pair<int, int>, fftw_plan> byLength;
    ~Plans()
    {
        for (auto& [key, plan] : byLength)
            fftw_destroy_plan(plan);
        fftw_cleanup();
    }
};

fftw_plan PlanFor(int n, int sign)
{
    static Plans plans;
    const std::lock_guard lock(plannerMutex);
    auto& plan = plans.byLength[{n, sign}];
    if (plan == nullptr)
    {
        // An in-place plan made on a scratch array and run later with
        // fftw_execute_dft on the caller's data, in place (unaligned allowed).
        auto* scratch = fftw_alloc_complex(static_cast<std::size_t>(n));
        plan = fftw_plan_dft_1d(n, scratch, scratch, sign, FFTW_ESTIMATE | FFTW_UNALIGNED);
        fftw_free(scratch);
    }
    return plan;
}

void Run(Samples& data, int sign)
{
    if (data.empty())
        return;
    auto* p = reinterpret_cast<fftw_complex*>(data.data());
    fftw_execute_dft(PlanFor(static_cast<int>(data.size()), sign), p, p);
}
} // namespace

void Fft(Samples& data)
{
    Run(data, FFTW_FORWARD);
}

void Ifft(Samples& data)
{
    Run(data, FFTW_BACKWARD);
    const double scale = 1.0 / static_cast<double>(data.size());
    for (Complex& c : data)
        c *= scale;
}

} // namespace Tollmark::Varnock::Sim::Signal
