// The files a run writes stay the runtime's own: the host and the simulator
// it starts hold none of them open.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace E2E
{
namespace
{

// Where the descriptors of a process point.
std::vector<std::string> OpenFiles(int pid)
{
    std::vector<std::string> targets;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    {
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec)
            targets.push_back(target.string());
    }
    return targets;
}

TEST(Inheritance, TheHostAndTheSimulatorHoldNoneOfTheRunsFiles)
{
    Workspace workspace;
    const auto procedure = workspace.Write(
        "hold.yaml", "blocks:\n  - name: Analyzer\n"
                     "steps:\n"
                     "  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }\n"
                     "  - Analyzer.SettlingTime: { SettlingTimeMs: 1500 }\n");
    RunnerProcess runner(workspace, procedure);
    ASSERT_TRUE(runner.WaitForLine("step 2 of 2")) << runner.Finish().OutText();
    const std::string results = std::filesystem::weakly_canonical(workspace.Results()).string();
    for (const char* program : {"VarnockBlockSurrogate", "analyzer-sim"})
    {
        SCOPED_TRACE(program);
        const auto pids = runner.Children(program);
        ASSERT_EQ(pids.size(), 1u);
        const auto files = OpenFiles(pids.front());
        EXPECT_GE(files.size(), 3u) << "the standard streams at least";
        for (const auto& file : files)
            EXPECT_NE(file.rfind(results, 0), 0u) << file;
    }
    EXPECT_EQ(runner.Finish().status, 0);
}

} // namespace
} // namespace E2E
