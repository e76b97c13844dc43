// What the channel tests share on every system.

#include "tests/channel/ChannelTestSupport.h"

namespace ChannelTest
{

void ChannelFixture::OpenPair(const std::string& name, void*& listening, void*& connecting)
{
    listening = InitChannel(name.c_str(), 0, 0, -1);
    ASSERT_NE(listening, nullptr) << InitErrorText();
    connecting = InitChannel(name.c_str(), 1, 1, -1);
    ASSERT_NE(connecting, nullptr) << InitErrorText();
}

namespace
{
std::string Option(void* handle, int option)
{
    char buffer[512] = {};
    std::size_t size = sizeof buffer;
    if (GetChannelOption(handle, option, buffer, &size) < 0)
        return "<no text>";
    return buffer;
}
} // namespace

std::string ErrorText(void* handle)
{
    return Option(handle, 1);
}

std::string InfoText(void* handle)
{
    return Option(handle, 0);
}

std::string InitErrorText()
{
    return Option(nullptr, 1);
}

std::vector<char> Receive(void* handle)
{
    void* data = nullptr;
    const int size = ReadData(handle, &data);
    EXPECT_GE(size, 0) << ErrorText(handle);
    if (size < 0)
        return {};
    std::vector<char> bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    FreeChannelMemory(handle);
    return bytes;
}

bool Send(void* handle, const std::vector<char>& bytes)
{
    const int result = WriteData(handle, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(result, static_cast<int>(bytes.size())) << ErrorText(handle);
    return result >= 0;
}

std::vector<char> Pattern(std::size_t size, unsigned seed)
{
    std::vector<char> bytes(size);
    unsigned value = seed * 2654435761u + 1;
    for (auto& byte : bytes)
    {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

} // namespace ChannelTest
