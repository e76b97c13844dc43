// Durations from the runtime's local timestamps, also across hours, days and
// a change to summer time.

#include "runtime/results/RunArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{

using Tollmark::Varnock::Runtime::SecondsBetween;

TEST(StampSeconds, DurationsAcrossHoursDaysAndAChangeOfTheClock)
{
    // Central European time: the clocks skip from 02:00 to 03:00 on 2026-03-29.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    struct Case
    {
        const char* from;
        const char* to;
        double seconds;
    };
    const Case cases[] = {
        {"2026-12-25T01:10:00.250", "2026-12-25T01:10:02.000", 1.75},
        {"2026-12-25T01:59:59.900", "2026-12-25T02:00:00.100", 0.2},
        {"2026-12-31T23:59:59.000", "2027-01-01T00:00:01.000", 2},
        {"2026-03-29T01:59:59.000", "2026-03-29T03:00:00.000", 1},
        {"2026-12-25T02:00:00.100", "2026-12-25T01:59:59.900", -0.2},
        {"2026-12-25T01:10:00", "2026-12-25T01:11:00", 60},
    };
    for (const auto& c : cases)
    {
        const auto seconds = SecondsBetween(c.from, c.to);
        ASSERT_TRUE(seconds) << c.from << " to " << c.to;
        EXPECT_NEAR(*seconds, c.seconds, 1e-6) << c.from << " to " << c.to;
    }
    EXPECT_FALSE(SecondsBetween("", "2026-12-25T01:10:00.000"));
    EXPECT_FALSE(SecondsBetween("2026-12-25T01:10:00.000", "yesterday"));
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
