// The block's texts a run without an instrument expects.
#pragma once

#include <algorithm>
#include <string_view>

namespace Tollmark::Varnock::Runtime
{

// What the analyzer block logs as errors and warnings when it runs without
// an instrument: every emulated answer is empty or the default reply, which
// names no known device or firmware and sets no reference level. In an
// emulation run these are expected, not faults of the procedure.
inline constexpr std::string_view kExpectedInEmulation[] = {
    "CheckBlock unknown device",
    "Cannot read Firmware Version",
    "RefLevel not independently adjustable",
    "Set Ref Level failed",
};

inline bool ExpectedInEmulation(std::string_view text)
{
    return std::any_of(std::begin(kExpectedInEmulation), std::end(kExpectedInEmulation),
                       [text](std::string_view expected)
                       { return text.find(expected) != std::string_view::npos; });
}

} // namespace Tollmark::Varnock::Runtime
