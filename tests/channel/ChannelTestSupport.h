#pragma once

#include "channel/CommunicationChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace ChannelTest
{

// Every test gets its own private channel folder (on Windows its own group
// of pipes) through VARNOCK_CHANNEL_DIR.
class ChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A listening end and a connected end of the channel `name`.
    void OpenPair(const std::string& name, void*& listening, void*& connecting);

    // The path (socket or pipe) the library makes of a plain channel name.
    std::string ChannelPath(const std::string& name) const;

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

// A plain connection to the channel at `path` (a Unix socket, a pipe), for
// playing a misbehaving peer.
class RawPeer
{
public:
    explicit RawPeer(const std::string& path);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool Connected() const;
    // Sends all of `bytes`; false when not.
    bool Send(const std::vector<unsigned char>& bytes);
    void Close();

private:
    std::intptr_t handle_;
};

using ThreadId = std::uint64_t;
ThreadId CurrentThreadId();

// Returns once the thread `tid` sleeps in the kernel (it is then waiting
// inside a call), or after a generous bound; the tests pass either way, the
// wait only makes them exercise the interesting path.
void WaitUntilSleeping(ThreadId tid);

} // namespace ChannelTest
