// What the programs tell on their command lines: --version on all three, a
// --repeat that runs nothing refused, the channel folder's variable in --help.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <mutex>

namespace E2E
{
namespace
{

using Tollmark::Varnock::Common::Platform::ChildProcess;

TEST(CommandLine, EveryProgramTellsItsRelease)
{
    for (const char* program : {"varnock-run", "VarnockBlockSurrogate", "analyzer-sim"})
    {
        SCOPED_TRACE(program);
        std::mutex mutex;
        std::vector<std::string> lines;
        auto child =
            ChildProcess::Start({std::string(VARNOCK_BIN_DIR) + "/" + program, "--version"}, {},
                                [&](ChildProcess::Stream, const std::string& line)
                                {
                                    std::lock_guard lock(mutex);
                                    lines.push_back(line);
                                });
        EXPECT_EQ(child->WaitFor(kRunLimit), 0);
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front().rfind(std::string(program) + " ", 0), 0u) << lines.front();
        EXPECT_NE(lines.front().find_first_of("0123456789"), std::string::npos) << lines.front();
    }
}

TEST(CommandLine, ARepeatOfZeroIsRefusedAndHelpNamesTheChannelFolder)
{
    Workspace workspace;
    const auto procedure =
        workspace.Write("p.yaml", "blocks:\n  - { name: A, emulation: true }\nsteps: [ A.Init ]\n");
    const auto zero = RunToEnd(workspace, procedure, {"--repeat", "0"});
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err,
              std::vector<std::string>{
                  "varnock-run: --repeat 0: the step list runs at least once; give N >= 1"});
    EXPECT_FALSE(std::filesystem::exists(workspace.Results()));

    const auto help = RunCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.OutText().find("VARNOCK_CHANNEL_DIR"), std::string::npos) << help.OutText();
    EXPECT_NE(help.OutText().find("describe"), std::string::npos) << help.OutText();
}

} // namespace
} // namespace E2E
