// The channel tests' fixture and raw peer on Windows: a group of pipes of
// each test's own, and a pipe opened by hand.

#include "tests/channel/ChannelTestSupport.h"

#include <windows.h>

#include <cstdlib>

namespace ChannelTest
{

void ChannelFixture::SetUp()
{
    // Pipes have no folder: the group is unique to this process and test.
    static int count = 0;
    folder_ = "varnock-channel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++count);
    ASSERT_TRUE(SetEnvironmentVariableA("VARNOCK_CHANNEL_DIR", folder_.c_str()));
    _putenv_s("VARNOCK_CHANNEL_DIR", folder_.c_str());
}

void ChannelFixture::TearDown()
{
    _putenv_s("VARNOCK_CHANNEL_DIR", "");
    SetEnvironmentVariableA("VARNOCK_CHANNEL_DIR", nullptr);
}

std::string ChannelFixture::ChannelPath(const std::string& name) const
{
    return "\\\\.\\pipe\\" + folder_ + "\\" + name;
}

RawPeer::RawPeer(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileA(
          path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)))
{
}

RawPeer::~RawPeer()
{
    Close();
}

bool RawPeer::Connected() const
{
    return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE;
}

bool RawPeer::Send(const std::vector<unsigned char>& bytes)
{
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(),
                     static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void RawPeer::Close()
{
    if (Connected())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

ThreadId CurrentThreadId()
{
    return GetCurrentThreadId();
}

void WaitUntilSleeping(ThreadId)
{
    // Windows shows no thread's state cheaply: a pause long enough for the
    // thread to reach its wait.
    Sleep(50);
}

} // namespace ChannelTest
