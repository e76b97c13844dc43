#pragma once

// The amplifier application's ACLR channel set-up per transmission standard:
// pair count, channel, adjacent and alternate bandwidths, spacings, filters,
// the I/Q bandwidth and, for LTE, a second E-UTRA adjacent pair. One table row
// per standard holds everything; the full and the reduced form are both read
// from it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TM_B_DeviceTMAnalyzer::AclrChannels
{

// One command of the set-up. A command with a scale holds one "%f", filled
// with scale x MeasBandwidthFactor; a command without one is sent as it stands.
struct Row
{
    const char* command;
    double scale = 0.0;
};

struct Standard
{
    std::string_view txStandard;
    // Nominal channel bandwidth (MHz); the I/Q bandwidth is this x MeasBandwidthFactor.
    double nominalBandwidthMHz;
    std::span<const Row> baseRows;
    // Logged at level 2 when a second E-UTRA pair is asked for but cannot be
    // measured with this standard; null when the standard has no such notice.
    const char* aclr2Notice;
    // Sent after the I/Q bandwidth when a second E-UTRA pair is asked for.
    std::span<const Row> extensionRows;
    // Whether ExecuteQ27's own configuration sends the base rows.
    bool inReducedForm;
};

// Q27Settings sends the full form, ExecuteQ27 (before Q27Settings) the reduced one.
enum class Form
{
    Full,
    Reduced
};

// One step of a set-up, in sending order: a query (its "*OPC?" makes the
// call wait for completion) or a level-2 console notice.
struct Step
{
    enum class Kind
    {
        Query,
        Notice
    };
    Kind kind;
    std::string text;

    bool operator==(const Step&) const = default;
};

inline constexpr const char* kIqBandwidth = "TRACe:IQ:BWID %fMHZ;*OPC?";

// The table row of a standard (exact comparison), or null for any other text.
const Standard* Find(std::string_view txStandard);

// What the set-up of txStandard sends and logs, in order; empty for a
// standard without a row (or without a reduced form). eutraAclr2 and
// measBandwidthFactor matter to the full form only.
std::vector<Step> Steps(std::string_view txStandard, Form form, bool eutraAclr2,
                        double measBandwidthFactor);

} // namespace TM_B_DeviceTMAnalyzer::AclrChannels
