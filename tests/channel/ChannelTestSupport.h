#pragma once

#include "channel/CommunicationChannel.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ChannelTest
{

// Every test gets its own private channel folder through VARNOCK_CHANNEL_DIR.
class ChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A listening end and a connected end of the channel `name`.
    void OpenPair(const std::string& name, void*& listening, void*& connecting);

    std::string folder_;
};

std::string ErrorText(void* handle);
std::string InfoText(void* handle);
std::string InitErrorText();

// Reads one message and copies it out (freeing the channel's copy); fails the
// test when the read fails.
std::vector<char> Receive(void* handle);
bool Send(void* handle, const std::vector<char>& bytes);

std::vector<char> Pattern(std::size_t size, unsigned seed);

// A private temporary folder, removed with its contents on destruction.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A plain Unix socket connected to `path`, for playing a misbehaving peer.
int RawConnect(const std::string& path);

// Returns once the thread `tid` sleeps in the kernel (it is then waiting
// inside a call), or after a generous bound; the tests pass either way, the
// wait only makes them exercise the interesting path.
void WaitUntilSleeping(pid_t tid);

} // namespace ChannelTest
