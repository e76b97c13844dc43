// The channel tests' fixture and raw peer on Linux: a temporary folder and
// Unix sockets.

#include "tests/channel/ChannelTestSupport.h"

#include <sys/socket.h>
#include <sys/syscall.h>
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

std::string ChannelFixture::ChannelPath(const std::string& name) const
{
    return folder_ + "/" + name;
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

RawPeer::RawPeer(const std::string& path) : handle_(::socket(AF_UNIX, SOCK_STREAM, 0))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address),
                  sizeof address) != 0)
        Close();
}

RawPeer::~RawPeer()
{
    Close();
}

bool RawPeer::Connected() const
{
    return handle_ >= 0;
}

bool RawPeer::Send(const std::vector<unsigned char>& bytes)
{
    return ::write(static_cast<int>(handle_), bytes.data(), bytes.size()) ==
           static_cast<ssize_t>(bytes.size());
}

void RawPeer::Close()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

ThreadId CurrentThreadId()
{
    return static_cast<ThreadId>(::syscall(SYS_gettid));
}

void WaitUntilSleeping(ThreadId tid)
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
