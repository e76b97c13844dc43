// First-pass and final yield, and per limit its pass rate and margins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class Database;
class ServerConnection;

struct YieldFilter
{
    std::string procedure, dut, lot, station;
    std::string since, until; // timestamps; a date alone is its midnight UTC
};

enum class YieldBy
{
    Lot,
    Station,
    Procedure,
    Limit
};

// One lot, station or procedure: a DUT counts once, by its first run
// (first-pass yield) and by its last (final yield). A run without a DUT
// is a DUT of its own.
struct GroupYield
{
    std::string group;
    std::int64_t runs = 0, passedRuns = 0, duts = 0, firstPassed = 0, finalPassed = 0;
};

// One limit (a result name with its unit and bounds): how often it held and
// how close its values came to each bound (value - low, high - value; the
// smallest, negative when a value was outside).
struct LimitYield
{
    std::string name, unit;
    std::optional<double> low, high;
    std::int64_t results = 0, passed = 0;
    std::optional<double> worstLowMargin, worstHighMargin;
};

struct YieldReport
{
    YieldBy by = YieldBy::Lot;
    std::vector<GroupYield> groups; // by lot, station or procedure, in name order
    std::vector<LimitYield> limits; // by limit, in name order
};

// The same questions of a station's database and of a results server,
// answered the same way on the same rows (finished runs only).
YieldReport YieldOf(Database& station, YieldBy by, const YieldFilter& filter);
YieldReport YieldOf(ServerConnection& server, YieldBy by, const YieldFilter& filter);

std::string YieldText(const YieldReport& report);
std::string YieldCsv(const YieldReport& report);
std::string YieldJson(const YieldReport& report);

// "2027-01-04" or "2027-01-04T10:00:00" (UTC unless an offset follows) as
// 2027-01-04T10:00:00.000+00:00; throws on anything else.
std::string NormalizedStamp(const std::string& text);

} // namespace Tollmark::Varnock::Runtime
