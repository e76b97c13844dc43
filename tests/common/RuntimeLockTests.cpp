#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Tollmark::Varnock;

namespace
{

// A wrapper whose counter is deliberately unguarded: only the block's runtime
// lock keeps concurrent callers apart (ThreadSanitizer reports a race otherwise).
class UnguardedWrapper : public Testing::FakeRuntimeWrapper
{
public:
    void WaitAll() override { ++count; }
    int GetGlobalScpiDebugLevel() override { return ++count, 0; }
    void SendLogConsole(int, const std::string&) override { ++count; }
    int VisaWriteConn(int, const char*, int) override { return ++count, 0; }
    int VisaOpenConn(const char*, int* connId, int) override
    {
        *connId = ++count;
        return 0;
    }

    int count = 0;
};

TEST(RuntimeLock, SerialisesEveryForwardedCall)
{
    auto* wrapper = new UnguardedWrapper;
    Testing::TestBlock block(Testing::MakeInstanceInfo({.wrapper = wrapper}));
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&block, t]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    block.WaitAll();
                    block.SendLogConsole(1, std::string("x"));
                    block.VisaWrite(t, "*CLS");
                    int conn = 0;
                    block.VisaOpen("sim/bad", &conn); // logs its warning under the same lock
                    block.CreateTimer();
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrapper->count, 4 * kRounds * 5);
}

TEST(RuntimeLock, EmulatedOperationsTakeTheLockOnlyForTheDebugLevel)
{
    auto* wrapper = new UnguardedWrapper;
    Testing::TestBlock block(Testing::MakeInstanceInfo({.emulation = true, .wrapper = wrapper}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&block]
            {
                std::string reply;
                for (int i = 0; i < 200; ++i)
                    block.VisaQuery(1, "*IDN?", reply, 0, "emulated");
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrapper->count, 800);
}

} // namespace
