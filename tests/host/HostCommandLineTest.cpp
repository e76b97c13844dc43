// The host's command line: help, refused names and other mistakes. A refused
// command line creates no instance.

#include "tests/host/Host.h"

#include <gtest/gtest.h>

using namespace HostTest;

namespace
{

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(HostCommandLine, HelpDescribesEveryOptionAndExits0)
{
    Host host({HOST_PROGRAM_PATH, "--help"});
    EXPECT_EQ(host.process->Wait(), 0);
    for (const char* option : {"--library", "--instance", "--label", "--block-channel",
                               "--runtime-channel", "--log-level", "--mode", "--emulation", "stop"})
        EXPECT_TRUE(Contains(host.Output(), option)) << option;
}

struct RefusedCase
{
    const char* title;
    std::vector<std::string> arguments; // after --library FakeBlock.so
    std::string expectedText;
};

void PrintTo(const RefusedCase& value, std::ostream* out)
{
    *out << value.title;
}

class HostRefusedCommandLine : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(HostRefusedCommandLine, ExitsWithAClearMessageAndCreatesNothing)
{
    Host host(HostCommand(GetParam().arguments));
    EXPECT_EQ(host.process->Wait(), 1);
    EXPECT_TRUE(Contains(host.Errors(), GetParam().expectedText)) << host.Errors();
    EXPECT_FALSE(Contains(host.Output(), "instantiate")) << host.Output();
}

const std::string kLong64(64, 'n');

INSTANTIATE_TEST_SUITE_P(
    Mistakes, HostRefusedCommandLine,
    ::testing::Values(
        RefusedCase{"LongName",
                    {"--instance", kLong64, "--label", "l", "--block-channel", "b",
                     "--runtime-channel", "r"},
                    "instance name '" + kLong64 + "' is 64 bytes long; at most 63 bytes"},
        RefusedCase{"LongLabel",
                    {"--instance", "i", "--label", kLong64, "--block-channel", "b",
                     "--runtime-channel", "r"},
                    "label '" + kLong64 + "' is 64 bytes long"},
        RefusedCase{"LongBlockChannel",
                    {"--instance", "i", "--label", "l", "--block-channel", kLong64,
                     "--runtime-channel", "r"},
                    "block channel name '" + kLong64 + "' is 64 bytes long"},
        RefusedCase{"LongRuntimeChannel",
                    {"--instance", "i", "--label", "l", "--block-channel", "b", "--runtime-channel",
                     kLong64},
                    "runtime channel name '" + kLong64 + "' is 64 bytes long"},
        RefusedCase{"LongNameInSecondInstance",
                    {"--instance", "i", "--label", "l", "--mode", "0", "--instance", kLong64,
                     "--label", "l", "--mode", "0"},
                    "is 64 bytes long"},
        RefusedCase{"NoInstance", {}, "at least one --instance is needed"},
        RefusedCase{"ChannelsMissingInMode1",
                    {"--instance", "i", "--label", "l"},
                    "--mode 1 needs --block-channel and --runtime-channel"},
        RefusedCase{"LabelMissing", {"--instance", "i", "--mode", "0"}, "--label is required"},
        RefusedCase{"UnknownOption",
                    {"--instance", "i", "--label", "l", "--mode", "0", "--fast"},
                    "--fast"},
        RefusedCase{"LogLevelNotANumber",
                    {"--instance", "i", "--label", "l", "--mode", "0", "--log-level", "high"},
                    "--log-level"},
        RefusedCase{"SameNameTwice",
                    {"--instance", "i", "--label", "l", "--mode", "0", "--instance", "i", "--label",
                     "m", "--mode", "0"},
                    "instance 'i' is given twice"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(HostCommandLine, NamesOf63BytesArePassedWhole)
{
    const std::string name(63, 'x');
    const std::string channel(63, 'c');
    Host host(HostCommand({"--instance", name, "--label", name, "--block-channel", channel,
                           "--runtime-channel", channel}));
    ASSERT_TRUE(host.WaitForLine("ready")) << host.Errors();
    host.process->WriteLine("stop");
    EXPECT_EQ(host.process->Wait(), 0);
    EXPECT_TRUE(Contains(host.Output(), "instantiate name=" + name + " label=" + name +
                                            " type=FakeBlock block-channel=" + channel +
                                            " runtime-channel=" + channel + " "))
        << host.Output();
}

TEST(HostCommandLine, LibraryThatCannotBeLoadedIsReported)
{
    Host host({HOST_PROGRAM_PATH, "--library", "/nonexistent/Nothing.so", "--instance", "i",
               "--label", "l", "--mode", "0"});
    EXPECT_EQ(host.process->Wait(), 1);
    EXPECT_TRUE(Contains(host.Errors(), "Cannot load block library '/nonexistent/Nothing.so'"))
        << host.Errors();
    Host noLibrary({HOST_PROGRAM_PATH, "--instance", "i", "--label", "l", "--mode", "0"});
    EXPECT_EQ(noLibrary.process->Wait(), 1);
    EXPECT_TRUE(Contains(noLibrary.Errors(), "--library is required")) << noLibrary.Errors();
}

} // namespace
