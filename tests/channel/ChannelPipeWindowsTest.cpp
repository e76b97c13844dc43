// What only named pipes have: their names, one instance per name, and an
// access list that admits this user alone.

#include "tests/channel/ChannelTestSupport.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

using namespace ChannelTest;

namespace
{

using ChannelPipeTest = ChannelFixture;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct RefusedNameCase
{
    const char* title;
    std::string name;
    const char* error;
};

TEST_F(ChannelPipeTest, NamesThatMakeNoPipeAreRefusedWithTheirReason)
{
    const RefusedNameCase cases[] = {
        {"empty", "", "Channel name is empty"},
        {"backslash", "a\\b", "contains '\\'"},
        {"too long", std::string(300, 'n'), "is too long for a named pipe"},
    };
    for (const auto& refused : cases)
    {
        EXPECT_EQ(InitChannel(refused.name.c_str(), 0, 0, -1), nullptr) << refused.title;
        EXPECT_TRUE(Contains(InitErrorText(), refused.error))
            << refused.title << ": " << InitErrorText();
    }
}

TEST_F(ChannelPipeTest, AFullPipeNameIsUsedAsItStands)
{
    const std::string name = "\\\\.\\pipe\\" + folder_ + "-full";
    void* listening = nullptr;
    void* connecting = nullptr;
    OpenPair(name, listening, connecting);
    EXPECT_TRUE(Contains(InfoText(listening), "'" + name + "'")) << InfoText(listening);
    ASSERT_TRUE(Send(connecting, Pattern(5, 1)));
    EXPECT_EQ(Receive(listening), Pattern(5, 1));
    CloseChannel(connecting);
    CloseChannel(listening);
}

TEST_F(ChannelPipeTest, ANameHasOneListenerAndOnePeer)
{
    void* listening = InitChannel("taken", 0, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    EXPECT_EQ(InitChannel("taken", 0, 0, -1), nullptr);
    EXPECT_TRUE(Contains(InitErrorText(), "is already in use: another process listens on it"))
        << InitErrorText();

    void* connecting = InitChannel("taken", 1, 1, -1);
    ASSERT_NE(connecting, nullptr) << InitErrorText();
    ASSERT_TRUE(Send(connecting, Pattern(3, 2))); // the listener has accepted it now
    EXPECT_EQ(Receive(listening), Pattern(3, 2));
    EXPECT_EQ(InitChannel("taken", 1, 1, -1), nullptr);
    EXPECT_TRUE(Contains(InitErrorText(), "is busy")) << InitErrorText();
    CloseChannel(connecting);
    CloseChannel(listening);

    // Closed: the name is free for a new listener.
    listening = InitChannel("taken", 0, 0, -1);
    EXPECT_NE(listening, nullptr) << InitErrorText();
    CloseChannel(listening);
}

TEST_F(ChannelPipeTest, OpeningAChannelNobodyCreatedFailsAtOnce)
{
    EXPECT_EQ(InitChannel("nobody", 1, 1, -1), nullptr);
    EXPECT_TRUE(Contains(InitErrorText(), "does not exist: no peer has created it"))
        << InitErrorText();
}

TEST_F(ChannelPipeTest, AListenerWithoutPeerTimesOut)
{
    void* listening = InitChannel("lonely", 0, 0, 100);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    void* data = nullptr;
    EXPECT_LT(ReadData(listening, &data), 0);
    EXPECT_TRUE(Contains(ErrorText(listening), "no peer connected within 100 ms"))
        << ErrorText(listening);
    CloseChannel(listening);
}

// The pipe's access list has one entry: full access for the user who made it.
TEST_F(ChannelPipeTest, OnlyThisUserMayOpenThePipe)
{
    void* listening = InitChannel("private", 0, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    HANDLE pipe = CreateFileA(ChannelPath("private").c_str(), READ_CONTROL, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    PACL dacl = nullptr;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT,
                              DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), owner));
    LocalFree(descriptor);
    CloseHandle(pipe);
    CloseChannel(listening);
}

} // namespace
