#pragma once

// The sequencer's fixed names: its system ports and block types.

#include <array>
#include <string_view>

namespace Tollmark::Varnock::Common
{

// Names of the sequencer's system ports and block types.
inline constexpr std::array<std::string_view, 15> SystemPortNames = {"ControlBlockInPort",
                                                                     "ControlBlockOutPort",
                                                                     "SequencerBlockInPort",
                                                                     "SequencerBlockOutPort",
                                                                     "LoggingBlockOutPort",
                                                                     "ExternalControlPort",
                                                                     "ControlInPort",
                                                                     "ControlOutPort",
                                                                     "LoggingInPort",
                                                                     "LoggingOutPort",
                                                                     "ReportOutPort",
                                                                     "SequencerResultInPortId",
                                                                     "SequencerResultOutPortId",
                                                                     "SysConfigBlockInPort",
                                                                     "SysConfigBlockOutPort"};

inline constexpr std::array<std::string_view, 4> SystemBlockTypeNames = {
    "B_ControlBlock", "B_SequencerBlock", "B_StdLogBlock", "B_SysConfigBlock"};

} // namespace Tollmark::Varnock::Common
