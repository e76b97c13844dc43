// Who serves the block's runtime calls on the runtime's side: the thread of
// a running command, or the link's own thread between commands. Whichever it
// is, every call gets its own answer, none waits for good, and a stop asked
// for in the middle of a command is answered once the command is.

#include "channel/CommunicationChannel.h"
#include "common/link/BlockFunctionCodec.h"
#include "common/link/RuntimeCallCodec.h"
#include "tests/link/LinkFixture.h"

#include <future>
#include <thread>

using namespace LinkTest;
namespace Wire = Tollmark::Varnock::Common::Link;

namespace
{

ExecuteCall PlainCall()
{
    ExecuteCall call;
    call.functionId = "Run";
    call.record = BlockLink::MakeRecord({1, 2, 3, 4, 5}, {});
    return call;
}

std::string Key(int i)
{
    return "p" + std::to_string(i);
}

TEST_F(LinkFixture, EveryCallGetsItsOwnAnswerWhetherACommandOrTheLinkServesIt)
{
    for (int i = 0; i < 400; ++i)
        handler_.deviceText[Key(i)] = "v" + std::to_string(i);
    std::vector<std::string> wrong;
    auto ask = [&](int first, int count)
    {
        for (int i = first; i < first + count; ++i)
        {
            char buffer[300] = {};
            block->GetDeviceParamCharPtr(1, Key(i).c_str(), buffer);
            if (buffer != "v" + std::to_string(i))
                wrong.push_back(Key(i) + " answered " + buffer);
        }
    };
    int next = 0;
    script_.onExecute = [&](FakeBlockCall&)
    {
        ask(next, 40);
        next += 40;
    };
    Start();
    // Commands back to back, with calls between them right after a command
    // (while its thread may still be the one that serves) and after a pause.
    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE(link_->Execute(PlainCall()).ok);
        ask(next, 20);
        next += 20;
        if (round % 2 == 1)
            std::this_thread::sleep_for(BlockLink::kCommandsServeFor * 2);
        ask(next, 20);
        next += 20;
    }
    EXPECT_EQ(next, 400);
    EXPECT_TRUE(wrong.empty()) << wrong.front();
}

TEST_F(LinkFixture, ACallBetweenCommandsIsServedAtOnceAfterServeInBackground)
{
    Start();
    ASSERT_TRUE(link_->Execute(PlainCall()).ok);
    link_->ServeInBackground();
    block->SendLogConsole(2, "after the commands");
    ASSERT_EQ(handler_.Console().size(), 1u);
    EXPECT_EQ(handler_.Console()[0].text, "after the commands");
}

// The block's end played by hand, so that its host can ask for the stop
// while the runtime still waits for a command's answer.
class StopInCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/varnock-serve-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        channelDir_ = pattern;
        setenv("VARNOCK_CHANNEL_DIR", channelDir_.c_str(), 1);
    }
    void TearDown() override
    {
        for (void* handle : {blockEnd_, runtimeEnd_})
            if (handle != nullptr)
                CloseChannel(handle);
        std::error_code ignored;
        std::filesystem::remove_all(channelDir_, ignored);
    }

    std::vector<std::uint8_t> Next(void* handle)
    {
        void* data = nullptr;
        const int count = ReadData(handle, &data);
        if (count < 0)
            return {};
        std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(data),
                                        static_cast<std::uint8_t*>(data) + count);
        FreeChannelMemory(handle);
        return bytes;
    }
    void Send(void* handle, std::span<const std::uint8_t> bytes)
    {
        ASSERT_EQ(WriteData(handle, bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }

    std::string channelDir_;
    void* blockEnd_ = nullptr;
    void* runtimeEnd_ = nullptr;
};

TEST_F(StopInCommand, IsAnsweredAfterTheCommandAndItsStopExchange)
{
    RecordingHandler handler;
    BlockLink link({"Analyzer", "block", "runtime", 5000, {}, {}}, handler);
    blockEnd_ = InitChannel("block", 1, 1, 0);
    runtimeEnd_ = InitChannel("runtime", 0, 1, 0);
    ASSERT_NE(blockEnd_, nullptr);
    ASSERT_NE(runtimeEnd_, nullptr);

    auto executed = std::async(std::launch::async, [&] { return link.Execute(PlainCall()); });
    ASSERT_EQ(Wire::ParseCommand(Next(blockEnd_)),
              static_cast<std::uint32_t>(Wire::BlockCommand::ExecuteFunction));
    Send(runtimeEnd_, Wire::EncodeRequest(Wire::CallSpecOf(Wire::CallId::StopThreadRunner), {}));

    // Nothing moves until the command is answered: no stop command, no answer.
    void* both[] = {blockEnd_, runtimeEnd_};
    EXPECT_EQ(WaitForMessage(both, 2, 100), -1);
    EXPECT_FALSE(link.Stopped());

    Send(blockEnd_, Wire::kExecuteAnswer);
    EXPECT_EQ(Next(blockEnd_), Wire::EncodeCommand(Wire::BlockCommand::Stop));
    Send(blockEnd_, Wire::kStopAnswer);
    EXPECT_EQ(Next(runtimeEnd_), Wire::EncodeAnswer(Wire::AnswerKind::None, {}));
    EXPECT_TRUE(executed.get().ok);
    EXPECT_TRUE(link.Stopped());
    EXPECT_EQ(link.ServingError(), "");
}

} // namespace
