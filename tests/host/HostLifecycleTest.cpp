// The host against the fake block library: the record it builds, "ready",
// stop order, and its exit statuses.

#include "tests/host/Host.h"

#include <gtest/gtest.h>

using namespace HostTest;

namespace
{

std::vector<std::string> Instance(const std::string& name, std::vector<std::string> more = {})
{
    std::vector<std::string> arguments = {
        "--instance",      name,         "--label",           name + "-label",
        "--block-channel", name + "-bf", "--runtime-channel", name + "-rt"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(HostLifecycle, CreatesEveryInstanceBeforeReadyAndStopsThemNewestFirst)
{
    Host host(HostCommand(
        Join({Instance("alpha"),
              {"--instance=beta", "--label", "B", "--mode", "0", "--log-level", "2", "--emulation"},
              Instance("gamma", {"--log-level", "0"})})));
    ASSERT_TRUE(host.WaitForLine("ready")) << host.Errors();
    const std::string beforeReady = host.Output();
    host.process->WriteLine("stop");
    ASSERT_EQ(host.process->Wait(), 0) << host.Errors();

    EXPECT_EQ(
        beforeReady,
        "instantiate name=alpha label=alpha-label type=FakeBlock block-channel=alpha-bf "
        "runtime-channel=alpha-rt log-level=4 mode=1 emulation=0 unused=0 wrapper=null global=yes\n"
        "instantiate name=beta label=B type=FakeBlock block-channel= runtime-channel= "
        "log-level=2 mode=0 emulation=1 unused=0 wrapper=null global=yes\n"
        "instantiate name=gamma label=gamma-label type=FakeBlock block-channel=gamma-bf "
        "runtime-channel=gamma-rt log-level=0 mode=1 emulation=0 unused=0 wrapper=null global=yes\n"
        "ready\n");
    EXPECT_EQ(host.Output().substr(beforeReady.size()),
              "delete name=gamma\ndelete name=beta\ndelete name=alpha\n");
}

TEST(HostLifecycle, UnknownCommandsAreReportedAndIgnored)
{
    Host host(HostCommand(Instance("one")));
    ASSERT_TRUE(host.WaitForLine("ready"));
    host.process->WriteLine("start");
    host.process->WriteLine("");
    host.process->WriteLine("  stop\r");
    EXPECT_EQ(host.process->Wait(), 0);
    EXPECT_TRUE(Contains(host.Errors(), "unknown command 'start' ignored")) << host.Errors();
    EXPECT_TRUE(Contains(host.Output(), "delete name=one"));
}

struct FailureCase
{
    const char* title;
    const char* failingName;
    const char* expectedText;
};

void PrintTo(const FailureCase& value, std::ostream* out)
{
    *out << value.title;
}

class HostInstantiateFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(HostInstantiateFailure, PrintsTheTextAndExits2WithoutReadyOrDestruction)
{
    Host host(HostCommand(
        Join({Instance("first"), Instance(GetParam().failingName), Instance("never")})));
    EXPECT_EQ(host.process->Wait(), 2);
    EXPECT_TRUE(Contains(host.Errors(), GetParam().expectedText)) << host.Errors();
    EXPECT_FALSE(Contains(host.Output(), "ready"));
    EXPECT_FALSE(Contains(host.Output(), "delete"));
    EXPECT_FALSE(Contains(host.Output(), "name=never"));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, HostInstantiateFailure,
    ::testing::Values(FailureCase{"StdException", "failing", "cannot create failing"},
                      FailureCase{"OtherException", "oddity",
                                  "an exception that is not a std::exception"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(HostLifecycle, EndOfInputWithoutStopExits3AndDestroysNothing)
{
    Host host(HostCommand(Join({Instance("a"), Instance("b")})));
    ASSERT_TRUE(host.WaitForLine("ready"));
    host.process->CloseInput();
    EXPECT_EQ(host.process->Wait(), 3);
    EXPECT_FALSE(Contains(host.Output(), "delete"));
}

TEST(HostLifecycle, TerminationSignalExits3AndDestroysNothing)
{
#if defined(_WIN32)
    GTEST_SKIP() << "posix: Windows has no SIGTERM; a process ended from outside is ended at "
                    "once, unseen (the end of standard input covers a runtime that is gone)";
#endif
    Host host(HostCommand(Instance("a")));
    ASSERT_TRUE(host.WaitForLine("ready"));
    host.process->Terminate();
    EXPECT_EQ(host.process->Wait(), 3) << "a status above 128 means the signal killed the host";
    EXPECT_FALSE(Contains(host.Output(), "delete"));
    EXPECT_TRUE(Contains(host.Errors(),
                         "VarnockBlockSurrogate: terminated; leaving the instances as they are"))
        << host.Errors();
}

TEST(HostLifecycle, FailingDestructionIsReportedAndTheOthersAreStillDestroyed)
{
    Host host(HostCommand(Join({Instance("a"), Instance("refused"), Instance("c")})));
    ASSERT_TRUE(host.WaitForLine("ready"));
    host.process->WriteLine("stop");
    EXPECT_EQ(host.process->Wait(), 5);
    EXPECT_TRUE(
        Contains(host.Errors(), "destroying instance 'refused' failed: no instance refused"))
        << host.Errors();
    EXPECT_TRUE(Contains(host.Output(), "delete name=c\ndelete name=refused\ndelete name=a\n"));
}

// Takes the host's whole stop time limit (10 s).
TEST(HostLifecycle, StopThatDoesNotFinishIn10SecondsExits4)
{
    Host host(HostCommand(Join({Instance("a"), Instance("hanging")})));
    ASSERT_TRUE(host.WaitForLine("ready"));
    host.process->WriteLine("stop");
    EXPECT_EQ(host.process->Wait(), 4);
    EXPECT_TRUE(Contains(host.Errors(), "stop did not finish within 10 s")) << host.Errors();
    EXPECT_TRUE(Contains(host.Output(), "delete name=hanging"));
    EXPECT_FALSE(Contains(host.Output(), "delete name=a")) << "a is next only after hanging";
}

} // namespace
