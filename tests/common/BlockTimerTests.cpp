#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Tollmark::Varnock;
using Testing::BlockWithFake;

namespace
{

// Waits (busy) until the timer has run for at least ms milliseconds.
void RunFor(Common::BlockBase& block, int id, double ms)
{
    while (block.GetElapsedTimeMs(id) < ms)
    {
    }
}

TEST(BlockTimers, IdIsOneMoreThanTheLargestPresent)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    EXPECT_EQ(block.CreateTimer(), 1);
    for (int expected = 2; expected <= 5; ++expected)
        EXPECT_EQ(block.CreateTimer(), expected);
    block.DeleteTimer(2);
    block.DeleteTimer(3);
    block.DeleteTimer(4);
    EXPECT_EQ(block.CreateTimer(), 6); // 1 and 5 present
    block.DeleteTimer(6);
    block.DeleteTimer(5);
    EXPECT_EQ(block.CreateTimer(), 2); // only 1 present
    block.DeleteTimer(1);
    block.DeleteTimer(2);
    EXPECT_EQ(block.CreateTimer(), 1); // empty table
}

TEST(BlockTimers, NeverReachTheRuntime)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    const int id = block.CreateTimer();
    block.StopTimer(id);
    block.StartTimer(id);
    block.GetElapsedTime(id);
    block.GetElapsedTimeMs(id);
    block.DeleteTimer(id);
    EXPECT_TRUE(fixture.runtime->Calls().empty());
}

TEST(BlockTimers, StoppedTimerKeepsItsTimeAndStartBeginsAtZero)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    const int id = block.CreateTimer();
    RunFor(block, id, 100.0);
    block.StopTimer(id);
    const double stoppedMs = block.GetElapsedTimeMs(id);
    EXPECT_GE(stoppedMs, 100.0);
    EXPECT_EQ(block.GetElapsedTimeMs(id), stoppedMs);
    EXPECT_DOUBLE_EQ(block.GetElapsedTime(id), stoppedMs / 1000.0);
    block.StopTimer(id); // stopping again changes nothing
    EXPECT_EQ(block.GetElapsedTimeMs(id), stoppedMs);

    // A reference created just before the restart has run at least as long.
    const int reference = block.CreateTimer();
    block.StartTimer(id);
    const double restartedMs = block.GetElapsedTimeMs(id);
    EXPECT_LE(restartedMs, block.GetElapsedTimeMs(reference));
    // Running again: the time grows.
    RunFor(block, id, restartedMs + 1.0);
}

TEST(BlockTimers, UnknownIdPrintsTheErrorLineAndThrows)
{
    const std::vector<std::pair<const char*, std::function<void(Common::BlockBase&)>>> operations =
        {{"DeleteTimer", [](Common::BlockBase& b) { b.DeleteTimer(42); }},
         {"StartTimer", [](Common::BlockBase& b) { b.StartTimer(42); }},
         {"StopTimer", [](Common::BlockBase& b) { b.StopTimer(42); }},
         {"GetElapsedTime", [](Common::BlockBase& b) { b.GetElapsedTime(42); }},
         {"GetElapsedTimeMs", [](Common::BlockBase& b) { b.GetElapsedTimeMs(42); }}};
    const std::string text = "TimerId could not be found: 42. Create a new one first.";

    for (const auto& [name, call] : operations)
    {
        SCOPED_TRACE(name);
        BlockWithFake fixture;
        fixture.block->CreateTimer();
        testing::internal::CaptureStdout();
        try
        {
            call(*fixture.block);
            ADD_FAILURE() << "no exception";
        }
        catch (const Common::BlockException& error)
        {
            EXPECT_EQ(error.what(), text);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nERROR: " + text + "\n");
    }
}

TEST(ThrowBlockError, FormatsOnceIntoAtMost1023Characters)
{
    testing::internal::CaptureStdout();
    try
    {
        Common::BlockBase::ThrowBlockError("%s %d", "value 100%", 7);
        ADD_FAILURE() << "no exception";
    }
    catch (const Common::BlockException& error)
    {
        EXPECT_STREQ(error.what(), "value 100% 7");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nERROR: value 100% 7\n");

    testing::internal::CaptureStdout();
    const std::string longText(2000, 'q');
    EXPECT_THROW(
        {
            try
            {
                Common::BlockBase::ThrowBlockError("%s", longText.c_str());
            }
            catch (const Common::BlockException& error)
            {
                EXPECT_EQ(std::string(error.what()), std::string(1023, 'q'));
                throw;
            }
        },
        Common::BlockException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nERROR: " + std::string(1023, 'q') + "\n");
}

} // namespace
