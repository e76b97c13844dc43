// The trace store building CSV from columns of unequal length, and the timer store.

#include "runtime/services/TraceStore.h"
#include "runtime/services/TimerStore.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Runtime;

namespace
{

TEST(TraceStore, BuildsCsvFromColumnsOfUnequalLength)
{
    TraceStore traces;
    const auto id = traces.Create("AM_AM");
    traces.AddCommentLine(id, "ZR9,1234,2.30");
    traces.SetUnitLine(id, "Pin|dBm|s; Pout|dBm|s");
    traces.AddColumn(id, "1;2;3;", ';', "Pin [dBm]", "");
    traces.AddColumn(id, "10,20", ',', "Pout", "dBm");
    EXPECT_EQ(traces.Csv(id), "# ZR9,1234,2.30\n# units: Pin|dBm|s; Pout|dBm|s\n"
                              "Pin [dBm],Pout [dBm]\n1,10\n2,20\n3,\n");
    traces.Delete(id);
    EXPECT_THROW(traces.Csv(id), TraceError);
    EXPECT_NE(traces.Create("x"), id) << "ids are not reused";
}

TEST(TimerStore, StoppedTimerKeepsItsTimeAndUnknownIdsFail)
{
    TimerStore timers;
    const auto id = timers.Create();
    EXPECT_EQ(timers.ElapsedSeconds(id), 0.0);
    timers.Start(id);
    timers.Stop(id);
    const auto stopped = timers.ElapsedMs(id);
    EXPECT_GE(stopped, 0.0);
    EXPECT_EQ(timers.ElapsedMs(id), stopped);
    timers.Delete(id);
    EXPECT_THROW(timers.Start(id), TimerError);
}

} // namespace
