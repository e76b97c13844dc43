#include "toolkit/platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using Tollmark::Varnock::Toolkit::Platform::ChildProcess;
using namespace std::chrono_literals;

namespace
{

struct Lines
{
    std::mutex mutex;
    std::vector<std::string> out;
    std::vector<std::string> err;
    ChildProcess::LineHandler Handler()
    {
        return [this](ChildProcess::Stream s, const std::string& line)
        {
            std::lock_guard lock(mutex);
            (s == ChildProcess::Stream::Output ? out : err).push_back(line);
        };
    }
};

TEST(ChildProcess, ReadsBothStreamsLineByLineAndAnswersOnInput)
{
    Lines lines;
    auto child = ChildProcess::Start(
        {"/bin/sh", "-c",
         "echo \"$GREETING\"; echo oops >&2; read x; printf 'got %s' \"$x\"; exit 3"},
        {{"GREETING", "hello"}}, lines.Handler());
    EXPECT_TRUE(child->WriteLine("stop"));
    EXPECT_EQ(child->Wait(), 3);
    EXPECT_EQ(lines.out, (std::vector<std::string>{"hello", "got stop"}))
        << "an unended last line counts";
    EXPECT_EQ(lines.err, std::vector<std::string>{"oops"});
    EXPECT_FALSE(child->WriteLine("late")) << "a child that is gone fails the write, no SIGPIPE";
}

TEST(ChildProcess, TimesOutKillsAndReportsTheSignal)
{
    auto child = ChildProcess::Start({"/bin/sleep", "30"}, {}, nullptr);
    EXPECT_FALSE(child->WaitFor(20ms).has_value());
    child->Kill();
    EXPECT_EQ(child->WaitFor(5s), 128 + 9);
}

TEST(ChildProcess, EndOfInputReachesTheChild)
{
    auto child = ChildProcess::Start({"/bin/cat"}, {}, nullptr);
    child->CloseInput();
    EXPECT_EQ(child->WaitFor(5s), 0);
}

// The watcher tells the end without reaping: the status stays for WaitFor.
TEST(ChildProcess, AWatchedExitIsToldAndItsStatusStaysForTheWaiter)
{
    auto child = ChildProcess::Start({"/bin/sh", "-c", "read x; exit 7"}, {}, nullptr);
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    child->WatchExit(
        [&]
        {
            std::lock_guard lock(mutex);
            ended = true;
            changed.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        EXPECT_FALSE(changed.wait_for(lock, 20ms, [&] { return ended; })) << "still running";
    }
    child->CloseInput();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return ended; }));
    }
    EXPECT_EQ(child->WaitFor(10s), 7);
}

// A child that is reaped while watched, and one destroyed while it runs, end the watch too.
TEST(ChildProcess, AWatchEndsWithTheChildWhateverEndsIt)
{
    std::atomic<int> told{0};
    {
        auto child = ChildProcess::Start({"/bin/sleep", "30"}, {}, nullptr);
        child->WatchExit([&] { ++told; });
    }
    auto child = ChildProcess::Start({"/bin/true"}, {}, nullptr);
    EXPECT_EQ(child->Wait(), 0);
    child->WatchExit([&] { ++told; });
    child.reset();
    EXPECT_EQ(told, 2);
}

TEST(ChildProcess, InheritsNoDescriptorBeyondTheStandardStreams)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("varnock-inherit-" + std::to_string(::getpid()) + ".log");
    // Opened the way std::ofstream and C libraries open files: without O_CLOEXEC.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 3);
    Lines lines;
    auto child = ChildProcess::Start(
        {"/bin/sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done; true"}, {},
        lines.Handler());
    EXPECT_EQ(child->Wait(), 0); // the glob's own descriptor is gone when its turn comes
    ::close(fd);
    std::filesystem::remove(path);
    std::lock_guard lock(lines.mutex);
    EXPECT_GE(lines.out.size(), 3u);
    for (const auto& target : lines.out)
        EXPECT_NE(target, path.string());
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError)
{
    try
    {
        ChildProcess::Start({"/nonexistent/program"}, {}, nullptr);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "cannot start /nonexistent/program: No such file or directory");
    }
}

} // namespace
