// Closing a channel while other threads are inside calls on it: they wake
// and fail, nothing hangs and no memory is used after it is released (the
// sanitizer builds watch the last part).

#include "tests/channel/ChannelTestSupport.h"

#include <cstring>
#include <future>

using namespace ChannelTest;

namespace
{

using ChannelLifetimeTest = ChannelFixture;

// Runs `call` on a thread, closes `handle` once the thread waits inside it and
// returns the call's result.
template <class Call> int CloseWhileInside(void* handle, Call call)
{
    std::promise<ThreadId> started;
    auto tid = started.get_future();
    auto result = std::async(std::launch::async,
                             [&]
                             {
                                 started.set_value(CurrentThreadId());
                                 return call();
                             });
    WaitUntilSleeping(tid.get());
    EXPECT_EQ(CloseChannel(handle), 0);
    return result.get();
}

TEST_F(ChannelLifetimeTest, CloseWakesAReaderWaitingForAMessage)
{
    void* listening = nullptr;
    void* connecting = nullptr;
    OpenPair("blocked-read", listening, connecting);
    void* data = nullptr;
    EXPECT_LT(CloseWhileInside(connecting, [&] { return ReadData(connecting, &data); }), 0);
    EXPECT_NE(ErrorText(connecting).find("has been closed"), std::string::npos)
        << ErrorText(connecting);
    // The other end learns that its peer has gone.
    EXPECT_LT(ReadData(listening, &data), 0);
    EXPECT_NE(ErrorText(listening).find("peer has gone away"), std::string::npos)
        << ErrorText(listening);
    CloseChannel(listening);
}

TEST_F(ChannelLifetimeTest, CloseWakesAReaderWaitingForItsPeerWithoutTimeLimit)
{
    void* listening = InitChannel("never-accepted", 0, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    void* data = nullptr;
    EXPECT_LT(CloseWhileInside(listening, [&] { return ReadData(listening, &data); }), 0);
    EXPECT_NE(ErrorText(listening).find("has been closed"), std::string::npos);
}

TEST_F(ChannelLifetimeTest, CloseWakesAWriterThatThePeerDoesNotRead)
{
    void* listening = nullptr;
    void* connecting = nullptr;
    OpenPair("blocked-write", listening, connecting);
    const auto big = Pattern(32u << 20, 3); // far more than a socket buffer holds
    EXPECT_LT(CloseWhileInside(connecting,
                               [&] { return WriteData(connecting, big.data(), int(big.size())); }),
              0);
    CloseChannel(listening);
}

TEST_F(ChannelLifetimeTest, CallsAfterCloseFailWithTheirTextAndAHeldMessageStaysValid)
{
    void* listening = nullptr;
    void* connecting = nullptr;
    OpenPair("after-close", listening, connecting);
    Send(connecting, {'k', 'e', 'e', 'p'});
    void* data = nullptr;
    ASSERT_EQ(ReadData(listening, &data), 4);
    ASSERT_EQ(CloseChannel(listening), 0);

    // The request being served when the channel closed is still readable.
    EXPECT_EQ(std::memcmp(data, "keep", 4), 0);
    const char byte = 'x';
    EXPECT_LT(WriteData(listening, &byte, 1), 0);
    EXPECT_NE(ErrorText(listening).find("has been closed"), std::string::npos)
        << ErrorText(listening);
    EXPECT_LT(ReadData(listening, &data), 0);
    FreeChannelMemory(listening);
    EXPECT_EQ(CloseChannel(listening), -1) << "a second close reports a handle that is not open";
    CloseChannel(connecting);
}

TEST_F(ChannelLifetimeTest, HandlesThatWereNeverOpenedFailEveryCall)
{
    void* bogus = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7fffffff));
    void* data = nullptr;
    const char byte = 0;
    EXPECT_LT(ReadData(bogus, &data), 0);
    EXPECT_LT(WriteData(bogus, &byte, 1), 0);
    EXPECT_LT(CloseChannel(bogus), 0);
    char buffer[16];
    std::size_t size = sizeof buffer;
    EXPECT_LT(GetChannelOption(bogus, 0, buffer, &size), 0);
    FreeChannelMemory(bogus);
    FreeChannelMemory(nullptr);
}

// Readers and writers on both ends while both ends are closed at once, many
// times over: every call returns, and the sanitizers see no race and no use
// of released memory.
TEST_F(ChannelLifetimeTest, ClosingBothEndsDuringTrafficNeverHangsOrCorrupts)
{
    for (int round = 0; round < 100; ++round)
    {
        void* listening = nullptr;
        void* connecting = nullptr;
        OpenPair("churn", listening, connecting);
        std::vector<std::thread> traffic;
        for (void* handle : {listening, connecting})
        {
            traffic.emplace_back(
                [handle]
                {
                    const auto bytes = Pattern(3000, 1);
                    while (WriteData(handle, bytes.data(), int(bytes.size())) >= 0)
                    {
                    }
                });
            traffic.emplace_back(
                [handle]
                {
                    void* data = nullptr;
                    while (ReadData(handle, &data) >= 0)
                        FreeChannelMemory(handle);
                });
        }
        std::thread closeOne([&] { CloseChannel(listening); });
        CloseChannel(connecting);
        closeOne.join();
        for (auto& thread : traffic)
            thread.join();
    }
}

} // namespace
