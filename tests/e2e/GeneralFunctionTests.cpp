// The general analyzer functions end to end: SCPI pass-through and the
// error queue against analyzer-sim, files into its mass memory read back
// from its storage, and the configuration copy into the run's remote folder.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace E2E
{
namespace
{

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GeneralFunctionsTest : public ::testing::Test
{
protected:
    Workspace workspace_;
};

TEST_F(GeneralFunctionsTest, PassThroughErrorQueueTransferAndCopyAgainstTheSimulator)
{
    const std::string withNul("head\0middle\r\n\0tail", 19);
    workspace_.Write("data/empty.csv", "");
    workspace_.Write("data/binary.dat", withNul);
    workspace_.Write("data/text.csv", "f,p\n1920,-10.5\n");
    workspace_.Write("data/sub/skipped.csv", "in a sub-folder");
    // The loop's context words: repetition 1, test steps 7 and 8, loop
    // numbers 1 and 2; step 7 keeps the expanded name, step 8 gives a new one.
    workspace_.Write("traces/trace_1_7_1.csv", "loop,1\n");
    workspace_.Write("traces/trace_1_7_2.csv", "loop,2\n");
    workspace_.Write("traces/trace_1_8_1.csv", "second step,1\n");
    workspace_.Write("traces/trace_1_8_2.csv", "second step,2\n");
    workspace_.Write("ConfigurationFiles/Analyzer_rcopy.cmd", "robocopy a b\r\n");
    const std::string data = (workspace_.Root() / "data").string();
    const std::string traces = (workspace_.Root() / "traces").string();
    const auto procedure = workspace_.Write(
        "general.yaml",
        R"(procedure: general
blocks:
  - name: Analyzer
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.SCPIQuery: { ScpiCmd: "*IDN?" }
  - Analyzer.SCPIWrite: { ScpiCmd: "INPut:ATTenuation 500" }
  - Analyzer.CheckErrors
  - Analyzer.CheckErrors
  - Analyzer.TransferFile: { inputPath: ")" +
            data +
            R"(", outputPath: "C:\\T_M\\Instr\\user\\e2e" }
  - loop: { Index: [1, 2] }
    steps:
      - Analyzer.TransferFile: { inputPath: ")" +
            traces +
            R"(", inputName: "trace*.csv", outputPath: "C:\\T_M\\Instr\\user\\traces", outputName: "" }
      - Analyzer.TransferFile: { inputPath: ")" +
            traces +
            R"(", inputName: "trace*.csv", outputPath: "C:\\T_M\\Instr\\user\\traces", outputName: "copy_${Index}.csv" }
  - Analyzer.TransferFile: { inputPath: ")" +
            data +
            R"(", inputName: "binary.dat", outputPath: "C:\\T_M\\Instr\\user", outputName: "renamed.dat" }
  - Analyzer.TransferFile: { inputPath: ")" +
            data +
            R"(", inputName: "text.csv", outputPath: "C:\\T_M\\Instr\\user", outputName: "renamed.csv" }
  - Analyzer.CopyFiles
  - Analyzer.CheckErrors
)");
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const auto folder = run.RunFolder();
    const auto console = ReadText(folder / "console.log");

    EXPECT_NE(console.find("SCPIQuery passed: ReplyMessage = Tollmark,ZR9-"), std::string::npos)
        << console;
    // The bad value queues the analyzer's own error, which CheckErrors shows.
    EXPECT_NE(console.find("Analyzer SYST:ERR? returned: -222,\"Data out of range"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("CheckErrors passed: ReplyMessage = ErrorsCount: 1"), std::string::npos)
        << console;
    EXPECT_NE(console.find("CheckErrors passed: ReplyMessage = 0,\"No error\""), std::string::npos)
        << console;

    const fs::path user = folder / "analyzer-storage" / "C" / "T_M" / "Instr" / "user";
    EXPECT_EQ(ReadBytes(user / "e2e" / "empty.csv"), "");
    EXPECT_TRUE(fs::exists(user / "e2e" / "empty.csv"));
    EXPECT_EQ(ReadBytes(user / "e2e" / "binary.dat"), withNul);
    EXPECT_EQ(ReadBytes(user / "e2e" / "text.csv"), "f,p\n1920,-10.5\n");
    EXPECT_FALSE(fs::exists(user / "e2e" / "skipped.csv"));
    EXPECT_FALSE(fs::exists(user / "e2e" / "sub"));
    EXPECT_EQ(ReadBytes(user / "traces" / "trace_1_7_1.csv"), "loop,1\n");
    EXPECT_EQ(ReadBytes(user / "traces" / "trace_1_7_2.csv"), "loop,2\n");
    EXPECT_EQ(ReadBytes(user / "traces" / "copy_1.csv"), "second step,1\n");
    EXPECT_EQ(ReadBytes(user / "traces" / "copy_2.csv"), "second step,2\n");
    EXPECT_EQ(ReadBytes(user / "renamed.dat"), withNul);
    EXPECT_EQ(ReadBytes(user / "renamed.csv"), "f,p\n1920,-10.5\n");
    EXPECT_EQ(console.find("VI_ERROR"), std::string::npos) << console;

    EXPECT_EQ(ReadBytes(folder / "remote" / "127.0.0.1" / "Analyzer_rcopy.cmd"), "robocopy a b\r\n")
        << console;
}

} // namespace
} // namespace E2E
