#pragma once
// One acquisition of the amplifier: a window of the stimulus at a random
// place (whole OFDM symbols, or whole chips), scaled to the generator's
// level, through the predistorter and the amplifier, with the analyzer's
// noise added:
//   - an in-band error of `evm-floor` % of the output (generator and
//     analyzer together), which sets the EVM floor, and
//   - white noise of `noise-floor` dBm/Hz over the whole sample rate.
// The window starts `kLead` samples early so that the filters and the
// predistorter's memory have their history; measurements skip that lead.

#include "sim/model/PaModel.h"
#include "sim/signal/Predistorter.h"
#include "sim/signal/Stimulus.h"

#include <memory>
#include <random>

namespace Tollmark::Varnock::Sim::Signal
{

struct Capture
{
    static constexpr std::size_t kLead = 16;
    std::shared_ptr<const Stimulus> stimulus;
    double levelDbm = 0;
    double carrierHz = 0;
    Samples x; // the stimulus as the generator plays it without predistortion, sqrt(mW)
    Samples z; // the amplifier's input (the predistorter's output)
    Samples y; // the amplifier's output as the analyzer captured it
    std::vector<std::size_t> symbolFftStart; // OFDM: first sample of each symbol's transform
};

Capture TakeCapture(std::shared_ptr<const Stimulus> stimulus, const PaModel& amplifier,
                    const Predistorter& predistorter, double levelDbm, double carrierHz,
                    double captureMs, std::mt19937_64& rng);

} // namespace Tollmark::Varnock::Sim::Signal
