#pragma once
// The crest factors of the waveform families the generator plays, found from
// the reference waveform's file name ("CONF:REFS:CWF:FPAT"). A name of no
// known family has the model's reference crest factor.

#include <string_view>

namespace analyzer_sim
{

// Peak-to-average ratio in dB of the waveform whose file path is `path`, or
// `fallback` when it belongs to no known family.
double waveformCrestFactorDb(std::string_view path, double fallback);

} // namespace analyzer_sim
