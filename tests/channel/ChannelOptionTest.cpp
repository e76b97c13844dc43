// GetChannelOption: the information text, the last error text, cutting to
// the caller's capacity and the rule that *size is left unchanged.

#include "tests/channel/ChannelTestSupport.h"

#include <cstring>
#include <thread>

using namespace ChannelTest;

namespace
{

using ChannelOptionTest = ChannelFixture;

TEST_F(ChannelOptionTest, InfoTextNamesPathAndRoleOfEachEnd)
{
    for (const int answers : {0, 1})
    {
        void* listening = InitChannel("roles", answers, 0, -1);
        ASSERT_NE(listening, nullptr) << InitErrorText();
        void* connecting = InitChannel("roles", 1 - answers, 1, -1);
        ASSERT_NE(connecting, nullptr) << InitErrorText();
        const std::string path = "'" + ChannelPath("roles") + "'";
        const std::string listeningInfo = InfoText(listening);
        const std::string connectingInfo = InfoText(connecting);
        EXPECT_NE(listeningInfo.find(path), std::string::npos) << listeningInfo;
        EXPECT_NE(listeningInfo.find("created by this end"), std::string::npos) << listeningInfo;
        EXPECT_NE(connectingInfo.find("opened by connecting"), std::string::npos) << connectingInfo;
        EXPECT_NE(listeningInfo.find(answers ? "answers requests" : "sends requests"),
                  std::string::npos)
            << listeningInfo;
        EXPECT_NE(connectingInfo.find(answers ? "sends requests" : "answers requests"),
                  std::string::npos)
            << connectingInfo;
        CloseChannel(connecting);
        CloseChannel(listening);
    }
}

TEST_F(ChannelOptionTest, TextIsCutToTheCapacityAndTheSizeIsLeftUnchanged)
{
    void* listening = InitChannel("cut", 1, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    const std::string whole = InfoText(listening);
    ASSERT_GT(whole.size(), 20u);

    for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{8}, whole.size(),
                                       whole.size() + 1, std::size_t{255}})
    {
        std::vector<char> buffer(capacity + 4, '#');
        std::size_t size = capacity;
        const int result = GetChannelOption(listening, 0, buffer.data(), &size);
        EXPECT_EQ(result, static_cast<int>(whole.size())) << "capacity " << capacity;
        EXPECT_EQ(size, capacity);
        const std::size_t expected = std::min(whole.size(), capacity - 1);
        EXPECT_EQ(std::string(buffer.data()), whole.substr(0, expected)) << "capacity " << capacity;
        EXPECT_EQ(buffer[capacity], '#') << "written beyond the capacity " << capacity;
    }
    CloseChannel(listening);
}

TEST_F(ChannelOptionTest, NothingIsDeliveredWithoutRoomOrForAnUnknownOption)
{
    void* listening = InitChannel("room", 1, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::size_t size = 0;
    EXPECT_LT(GetChannelOption(listening, 0, buffer, &size), 0);
    EXPECT_EQ(buffer[0], '#');
    size = sizeof buffer;
    EXPECT_LT(GetChannelOption(listening, 2, buffer, &size), 0);
    EXPECT_LT(GetChannelOption(listening, -1, buffer, &size), 0);
    EXPECT_LT(GetChannelOption(listening, 0, nullptr, &size), 0);
    EXPECT_LT(GetChannelOption(listening, 0, buffer, nullptr), 0);
    EXPECT_LT(GetChannelOption(nullptr, 0, buffer, &size), 0) << "a null handle has no info text";
    CloseChannel(listening);
}

TEST_F(ChannelOptionTest, LastErrorIsEmptyUntilACallFailsAndThenNamesTheFailure)
{
    void* listening = nullptr;
    void* connecting = nullptr;
    OpenPair("errors", listening, connecting);
    EXPECT_EQ(ErrorText(connecting), "");
    EXPECT_LT(WriteData(connecting, nullptr, 5), 0);
    EXPECT_NE(ErrorText(connecting).find("no data given"), std::string::npos)
        << ErrorText(connecting);
    EXPECT_LT(ReadData(connecting, nullptr), 0);
    EXPECT_NE(ErrorText(connecting).find("data is null"), std::string::npos)
        << ErrorText(connecting);
    EXPECT_EQ(ErrorText(listening), "") << "errors belong to the handle that failed";
    CloseChannel(connecting);
    CloseChannel(listening);
}

TEST_F(ChannelOptionTest, NullHandleGivesTheCallingThreadsLastInitError)
{
    EXPECT_EQ(InitChannel("first-missing", 1, 1, -1), nullptr);
    std::string otherThreadsText;
    std::thread other(
        [&]
        {
            EXPECT_EQ(InitChannel("second-missing", 1, 1, -1), nullptr);
            otherThreadsText = InitErrorText();
        });
    other.join();
    EXPECT_NE(InitErrorText().find("first-missing"), std::string::npos) << InitErrorText();
    EXPECT_NE(otherThreadsText.find("second-missing"), std::string::npos) << otherThreadsText;
}

} // namespace
