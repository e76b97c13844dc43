#pragma once
// What one measurement ("INIT:IMM") of a channel captured: the signal driving
// the amplifier, the predistortion in effect and where the channel looked.
// A channel's results are read from its last acquisition; before its first
// one it has none.

#include "sim/model/PaModel.h"

#include <string>

namespace analyzer_sim
{

struct Acquisition
{
    Drive drive;
    Linearisation predistortion;
    double carrierHz = 0; // the generator's frequency (the amplifier channel's centre)
    double centreHz = 0;  // the measuring channel's centre and span
    double spanHz = 0;
};

} // namespace analyzer_sim
