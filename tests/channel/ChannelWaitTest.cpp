// WaitForMessage: which of several channels has a message, a message already
// received with an earlier one, the end of a channel, and the refusals.

#include "tests/channel/ChannelTestSupport.h"

#include <thread>

using namespace ChannelTest;
using Tollmark::Varnock::Channel::kMaxWaitedChannels;

namespace
{

class ChannelWaitTest : public ChannelFixture
{
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        OpenPair("first", firstListening_, firstConnecting_);
        OpenPair("second", secondListening_, secondConnecting_);
    }
    void TearDown() override
    {
        for (void* handle :
             {firstListening_, firstConnecting_, secondListening_, secondConnecting_})
            CloseChannel(handle);
        ChannelFixture::TearDown();
    }

    int Wait(int timeoutMs)
    {
        void* handles[] = {firstListening_, secondListening_};
        return WaitForMessage(handles, 2, timeoutMs);
    }

    void* firstListening_ = nullptr;
    void* firstConnecting_ = nullptr;
    void* secondListening_ = nullptr;
    void* secondConnecting_ = nullptr;
};

TEST_F(ChannelWaitTest, TellsWhichChannelHasAMessageAndLeavesItToTheRead)
{
    EXPECT_EQ(Wait(0), -1);
    ASSERT_TRUE(Send(secondConnecting_, Pattern(10, 2)));
    EXPECT_EQ(Wait(5000), 1);
    EXPECT_EQ(Wait(0), 1); // still there: waiting takes nothing
    EXPECT_EQ(Receive(secondListening_), Pattern(10, 2));
    EXPECT_EQ(Wait(0), -1);
}

TEST_F(ChannelWaitTest, WakesForAMessageThatArrivesWhileItWaits)
{
    const ThreadId waiter = CurrentThreadId();
    std::thread writer(
        [&]
        {
            WaitUntilSleeping(waiter);
            Send(firstConnecting_, Pattern(3, 1));
        });
    EXPECT_EQ(Wait(-1), 0);
    writer.join();
    EXPECT_EQ(Receive(firstListening_), Pattern(3, 1));
}

TEST_F(ChannelWaitTest, AMessageReceivedWithTheOneBeforeCountsAsWaiting)
{
    // Both small messages arrive in one receive; the second is then in the
    // channel's buffer, not in the socket.
    ASSERT_TRUE(Send(firstConnecting_, Pattern(5, 1)));
    ASSERT_TRUE(Send(firstConnecting_, Pattern(6, 2)));
    EXPECT_EQ(Wait(5000), 0);
    EXPECT_EQ(Receive(firstListening_), Pattern(5, 1));
    EXPECT_EQ(Wait(0), 0);
    EXPECT_EQ(Receive(firstListening_), Pattern(6, 2));
    EXPECT_EQ(Wait(0), -1);
}

TEST_F(ChannelWaitTest, AChannelWhosePeerWentAwayIsReadyAndItsReadSaysWhy)
{
    CloseChannel(secondConnecting_);
    secondConnecting_ = nullptr;
    EXPECT_EQ(Wait(5000), 1);
    void* data = nullptr;
    EXPECT_LT(ReadData(secondListening_, &data), 0);
    EXPECT_NE(ErrorText(secondListening_).find("the peer has gone away"), std::string::npos)
        << ErrorText(secondListening_);
}

TEST_F(ChannelWaitTest, AClosedChannelIsReadyAndItsReadFails)
{
    void* handles[] = {firstListening_, secondListening_};
    ASSERT_EQ(CloseChannel(secondListening_), 0);
    EXPECT_EQ(WaitForMessage(handles, 2, 5000), 1);
    void* data = nullptr;
    EXPECT_LT(ReadData(secondListening_, &data), 0);
    secondListening_ = nullptr;
}

TEST_F(ChannelWaitTest, RefusesUnknownHandlesAndCountsOutOfRange)
{
    int unknown = 0;
    void* withUnknown[] = {firstListening_, &unknown};
    EXPECT_EQ(WaitForMessage(withUnknown, 2, 0), -2);
    void* many[kMaxWaitedChannels + 1];
    for (void*& handle : many)
        handle = firstListening_;
    EXPECT_EQ(WaitForMessage(many, kMaxWaitedChannels + 1, 0), -2);
    EXPECT_EQ(WaitForMessage(many, 0, 0), -2);
    EXPECT_EQ(WaitForMessage(nullptr, 1, 0), -2);
    EXPECT_EQ(WaitForMessage(many, kMaxWaitedChannels, 0), -1);
}

} // namespace
