#include "tests/channel/ChannelTestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ChannelTest
{

void ChannelFixture::SetUp()
{
    char templ[] = "/tmp/varnock-channel-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    folder_ = templ;
    ::setenv("VARNOCK_CHANNEL_DIR", folder_.c_str(), 1);
}

void ChannelFixture::TearDown()
{
    ::unsetenv("VARNOCK_CHANNEL_DIR");
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
}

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

TemporaryFolder::TemporaryFolder()
{
    char templ[] = "/tmp/varnock-channel-test-XXXXXX";
    if (::mkdtemp(templ) != nullptr)
        path_ = templ;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int RawConnect(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void WaitUntilSleeping(pid_t tid)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string statPath = "/proc/self/task/" + std::to_string(tid) + "/stat";
    while (std::chrono::steady_clock::now() < giveUp)
    {
        std::ifstream stat(statPath);
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S')
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace ChannelTest
