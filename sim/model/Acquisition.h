#pragma once
// What one measurement ("INIT:IMM") of a channel captured: the signal driving
// the amplifier, where the channel looked, and the capture itself with what
// was measured on it at once (spectrum, traces, EVM). A channel's results
// are read from its last acquisition; before its first one it has none.

#include "sim/signal/Analysis.h"
#include "sim/signal/Capture.h"

#include <memory>

namespace Tollmark::Varnock::Sim
{

// The signal driving the amplifier during a measurement.
struct Drive
{
    double averageDbm = -10.0; // the generator's level
    double rangeDb = 30.0;     // the modelling range below the peak the traces cover
};

struct Measured
{
    Signal::Capture capture;
    Signal::Spectrum spectrum;
    Signal::Traces traces;
    double evmPct = 0;
    double peakDbm = 0;            // the top of the traces' sweep: level + crest factor
    double noiseFloorDbmHz = -150; // what a channel outside the captured band sees
};

struct Acquisition
{
    Drive drive;
    double carrierHz = 0; // the generator's frequency (the amplifier channel's centre)
    double centreHz = 0;  // the measuring channel's centre, span and resolution bandwidth
    double spanHz = 0;
    double rbwHz = 0;
    std::shared_ptr<const Measured> measured;
};

} // namespace Tollmark::Varnock::Sim
