// Message framing: boundaries at every size, both directions at once, the
// size limit on either side and a peer that goes away.

#include "tests/channel/ChannelTestSupport.h"

#include <cstdint>
#include <thread>

using namespace ChannelTest;

namespace
{

class ChannelMessageTest : public ChannelFixture
{
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        OpenPair("messages", listening_, connecting_);
    }
    void TearDown() override
    {
        CloseChannel(listening_);
        CloseChannel(connecting_);
        ChannelFixture::TearDown();
    }

    void* listening_ = nullptr;
    void* connecting_ = nullptr;
};

TEST_F(ChannelMessageTest, BackToBackMessagesKeepTheirBoundariesAtEverySize)
{
    // Around the library's 64 KiB receive buffer and the empty message.
    const std::vector<std::size_t> sizes = {0,     1,     3, 0,      65531, 65532,   65535,
                                            65536, 65537, 1, 200000, 0,     1 << 20, 2};
    std::thread writer(
        [&]
        {
            for (std::size_t i = 0; i < sizes.size(); ++i)
                Send(connecting_, Pattern(sizes[i], static_cast<unsigned>(i)));
        });
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(Receive(listening_), Pattern(sizes[i], static_cast<unsigned>(i)))
            << "message " << i << " of " << sizes[i] << " bytes";
    writer.join();
}

TEST_F(ChannelMessageTest, A64MiBMessageArrivesWhole)
{
    const auto big = Pattern(64u << 20, 7);
    std::thread writer([&] { Send(listening_, big); });
    const auto received = Receive(connecting_);
    writer.join();
    ASSERT_EQ(received.size(), big.size());
    EXPECT_TRUE(received == big);
}

TEST_F(ChannelMessageTest, EmptyMessageHasAValidAddress)
{
    ASSERT_EQ(WriteData(connecting_, nullptr, 0), 0) << ErrorText(connecting_);
    void* data = nullptr;
    ASSERT_EQ(ReadData(listening_, &data), 0) << ErrorText(listening_);
    EXPECT_NE(data, nullptr);
    FreeChannelMemory(listening_);
}

TEST_F(ChannelMessageTest, ReaderAndWriterOfOneHandleRunAtOnceInBothDirections)
{
    constexpr int kCount = 300;
    auto sizeOf = [](int i) { return static_cast<std::size_t>(i * 37 % 5000); };
    auto pump = [&](void* handle, unsigned sendSeed, unsigned receiveSeed)
    {
        std::thread writer(
            [&, handle, sendSeed]
            {
                for (int i = 0; i < kCount; ++i)
                    Send(handle, Pattern(sizeOf(i), sendSeed + i));
            });
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(Receive(handle), Pattern(sizeOf(i), receiveSeed + i));
        writer.join();
    };
    std::thread listeningSide([&] { pump(listening_, 1000, 0); });
    pump(connecting_, 0, 1000);
    listeningSide.join();
}

TEST_F(ChannelMessageTest, MessageOverTheLimitIsRefusedBeforeAnythingIsSentOrRead)
{
    const char oneByte = 'x';
    // The data pointer covers one byte: the library must refuse on the length alone.
    const int tooLarge = static_cast<int>(Tollmark::Varnock::Channel::kMaxMessageBytes) + 1;
    EXPECT_LT(WriteData(connecting_, &oneByte, tooLarge), 0);
    EXPECT_NE(ErrorText(connecting_).find("is larger than the limit of 268435456 bytes"),
              std::string::npos)
        << ErrorText(connecting_);
    EXPECT_LT(WriteData(connecting_, &oneByte, -1), 0);
    EXPECT_NE(ErrorText(connecting_).find("negative length"), std::string::npos);

    // Nothing reached the peer: the channel goes on with the next message.
    Send(connecting_, {'o', 'k'});
    EXPECT_EQ(Receive(listening_), (std::vector<char>{'o', 'k'}));
}

TEST_F(ChannelMessageTest, MessageWrittenInPartsArrivesAsTheJoinedMessage)
{
    // Empty parts among them, one larger than the socket's buffers.
    const std::vector<std::vector<char>> parts = {Pattern(8, 1), {}, Pattern(9u << 20, 2),
                                                  Pattern(1, 3), {}, Pattern(70000, 4)};
    std::vector<const void*> data;
    std::vector<int> lengths;
    std::vector<char> joined;
    for (const auto& part : parts)
    {
        data.push_back(part.data());
        lengths.push_back(static_cast<int>(part.size()));
        joined.insert(joined.end(), part.begin(), part.end());
    }
    int written = 0;
    std::thread writer(
        [&]
        {
            written = WriteDataParts(connecting_, data.data(), lengths.data(),
                                     static_cast<int>(parts.size()));
        });
    const auto received = Receive(listening_);
    writer.join();
    EXPECT_EQ(written, static_cast<int>(joined.size())) << ErrorText(connecting_);
    EXPECT_TRUE(received == joined);

    ASSERT_EQ(WriteDataParts(connecting_, nullptr, nullptr, 0), 0) << ErrorText(connecting_);
    EXPECT_TRUE(Receive(listening_).empty());
}

TEST_F(ChannelMessageTest, BadPartsAreRefusedBeforeAnythingIsSent)
{
    const char byte = 'x';
    const int half = static_cast<int>(Tollmark::Varnock::Channel::kMaxMessageBytes / 2);
    struct Case
    {
        std::vector<const void*> parts;
        std::vector<int> lengths;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{&byte, &byte}, {1, -1}, "part 1 of a message cannot have a negative length (-1)"},
        {{&byte, nullptr}, {1, 2}, "no data given for part 1 of 2 bytes"},
        // The data pointers cover one byte: the refusal rests on the lengths alone.
        {{&byte, &byte, &byte}, {half, half, 1}, "is larger than the limit of 268435456 bytes"},
        {std::vector<const void*>(17, &byte), std::vector<int>(17, 1), "0 to 16 parts"},
    };
    for (const Case& c : cases)
    {
        EXPECT_LT(WriteDataParts(connecting_, c.parts.data(), c.lengths.data(),
                                 static_cast<int>(c.parts.size())),
                  0);
        EXPECT_NE(ErrorText(connecting_).find(c.error), std::string::npos)
            << ErrorText(connecting_);
    }
    EXPECT_LT(WriteDataParts(connecting_, nullptr, nullptr, 1), 0);

    Send(connecting_, {'o', 'k'});
    EXPECT_EQ(Receive(listening_), (std::vector<char>{'o', 'k'}));
}

struct ReceiveFailureCase
{
    const char* title;
    std::vector<unsigned char> bytes; // what a raw peer sends before it leaves
    const char* expectedText;
};

void PrintTo(const ReceiveFailureCase& value, std::ostream* out)
{
    *out << value.title;
}

class ChannelReceiveFailureTest : public ChannelFixture,
                                  public ::testing::WithParamInterface<ReceiveFailureCase>
{
};

TEST_P(ChannelReceiveFailureTest, ReadFailsWithItsTextAndStaysFailed)
{
    const auto& failure = GetParam();
    void* listening = InitChannel("raw", 1, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    RawPeer raw(ChannelPath("raw"));
    ASSERT_TRUE(raw.Connected());
    ASSERT_TRUE(raw.Send(failure.bytes));
    raw.Close();

    void* data = reinterpret_cast<void*>(1);
    EXPECT_LT(ReadData(listening, &data), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_NE(ErrorText(listening).find(failure.expectedText), std::string::npos)
        << ErrorText(listening);
    EXPECT_LT(ReadData(listening, &data), 0) << "a failed channel must not deliver more data";
    CloseChannel(listening);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ChannelReceiveFailureTest,
    ::testing::Values(
        ReceiveFailureCase{"OversizedHeader",
                           {0x01, 0x00, 0x00, 0x10, 'a'},
                           "more than the limit of 268435456 bytes"},
        ReceiveFailureCase{"HugeHeader", {0xff, 0xff, 0xff, 0xff}, "more than the limit"},
        ReceiveFailureCase{"GoneMidMessage",
                           {10, 0, 0, 0, 'a', 'b', 'c'},
                           "peer has gone away (connection closed in the middle of a message)"},
        ReceiveFailureCase{"GoneMidHeader", {10, 0}, "in the middle of a message"},
        ReceiveFailureCase{"GoneBeforeAnyMessage", {}, "peer has gone away (connection closed)"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(ChannelMessageTest, PeerThatWentAwayFailsReadsAndWritesWithASayingText)
{
    Send(connecting_, {'l', 'a', 's', 't'});
    CloseChannel(connecting_);

    // What was sent before the peer left still arrives.
    EXPECT_EQ(Receive(listening_), (std::vector<char>{'l', 'a', 's', 't'}));
    void* data = nullptr;
    EXPECT_LT(ReadData(listening_, &data), 0);
    EXPECT_NE(ErrorText(listening_).find("the peer has gone away"), std::string::npos)
        << ErrorText(listening_);
    const char byte = 'x';
    EXPECT_LT(WriteData(listening_, &byte, 1), 0);
    EXPECT_NE(ErrorText(listening_).find("the peer has gone away"), std::string::npos)
        << ErrorText(listening_);
}

} // namespace
