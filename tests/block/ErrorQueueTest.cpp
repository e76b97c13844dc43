// The error queue: the saved errors' line split, CheckErrors, ReadErrorQueue
// and LogErrorQueue.
#include "blocks/b_devicetmanalyzer/scpi/SavedErrors.h"
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SplitLines, CutsAtEveryLineFeedButTheLast)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines(""), Lines{});
    EXPECT_EQ(SplitLines("a"), Lines{"a"});
    EXPECT_EQ(SplitLines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(SplitLines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(SplitLines("\n"), Lines{""});
}

class ErrorQueueTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
    }

    std::vector<std::string> ErrorQueries() const
    {
        std::vector<std::string> found;
        for (const auto& line : Dialogue())
            if (line == "write SYST:ERR?")
                found.push_back(line);
        return found;
    }
};

struct CheckErrorsCase
{
    std::vector<std::string> answers; // queued before the final "0,No error"
    std::size_t queries;
    std::string reply;
};

class CheckErrorsCount : public ErrorQueueTest,
                         public ::testing::WithParamInterface<CheckErrorsCase>
{
};

TEST_P(CheckErrorsCount, QueriesUntilTheNoErrorEntryAtMostTenTimes)
{
    for (const auto& answer : GetParam().answers)
        runtime->QueueAnswer("SYST:ERR?", answer);
    runtime->SetAnswer("SYST:ERR?", "0,\"No error\"\n");

    EXPECT_EQ(block->CheckErrors()->GetReplyMessage(), GetParam().reply);
    EXPECT_EQ(ErrorQueries().size(), GetParam().queries);
    std::vector<std::string> logged;
    for (const auto& line : Console())
        if (line.rfind("3 Analyzer SYST:ERR? returned: ", 0) == 0)
            logged.push_back(line.substr(31));
    std::vector<std::string> expected = GetParam().answers;
    if (expected.size() > 10)
        expected.resize(10);
    if (expected.empty())
        expected.push_back("0,\"No error\"\n");
    EXPECT_EQ(logged, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, CheckErrorsCount,
    ::testing::Values(
        // The single answer is the reply, cut to the record's 29 characters.
        CheckErrorsCase{{}, 1, "0,\"No error\"\n"},
        CheckErrorsCase{
            {"-113,\"Undefined header\"\n", "-222,\"Data out of range\"\n"}, 3, "ErrorsCount: 2"},
        CheckErrorsCase{std::vector<std::string>(12, "-350,\"Queue overflow\"\n"), 10,
                        "ErrorsCount: 9"}));

TEST_F(ErrorQueueTest, CheckErrorsLogsTheSavedErrorsFirstAndABadStatus)
{
    runtime->SetSavedErrors("-113,\"Undefined header\"\n\n-222,\"Data out of range\"");
    runtime->QueueStatus("VisaReadConn", static_cast<int>(0xBFFF0015u));
    runtime->SetAnswer("SYST:ERR?", "0,\"No error\"\n");

    block->CheckErrors();

    const auto console = Console();
    ASSERT_GE(console.size(), 4u);
    EXPECT_THAT(
        std::vector<std::string>(console.begin(), console.begin() + 4),
        ElementsAre("3 Analyzer Checking Errors", "3 VGR saved errors: -113,\"Undefined header\"",
                    "3 VGR saved errors: ", "3 VGR saved errors: -222,\"Data out of range\""));
    EXPECT_TRUE(Logged("3 SigGen VISA status error: 0xbfff0015"));
}

TEST_F(ErrorQueueTest, ReadErrorQueueSavesOnTheWorkersConnection)
{
    runtime->SetStatus("VisaSaveErrorQueue", 3);
    EXPECT_EQ(block->ReadErrorQueue()->GetReplyMessage(), 3);
    const auto calls = runtime->CallsNamed("VisaSaveErrorQueue");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{std::to_string(kConn)});
}

TEST_F(ErrorQueueTest, LogErrorQueueLogsEachSavedLine)
{
    runtime->SetSavedErrors("-113,\"Undefined header\"\n-222,\"Data out of range\"\n");
    EXPECT_EQ(block->LogErrorQueue()->GetReplyMessage(), 2);
    EXPECT_THAT(Console(), ElementsAre("3 TMAnalyzer saved errors: -113,\"Undefined header\"",
                                       "3 TMAnalyzer saved errors: -222,\"Data out of range\""));

    runtime->ClearCalls();
    runtime->SetSavedErrors("");
    EXPECT_EQ(block->LogErrorQueue()->GetReplyMessage(), 0);
    EXPECT_THAT(Console(), IsEmpty());
}

TEST_F(AnalyzerBlockTest, EmulatedErrorQueueFunctions)
{
    MakeBlock(true);
    RunInit();
    runtime->ClearCalls();
    EXPECT_EQ(block->LogErrorQueue()->GetReplyMessage(), 1);
    EXPECT_TRUE(Logged("3 TMAnalyzer saved errors: No error"));
    EXPECT_EQ(block->ReadErrorQueue()->GetReplyMessage(), 0);
    EXPECT_EQ(block->CheckErrors()->GetReplyMessage(), "ErrorsCount: 9");
    EXPECT_TRUE(Logged("3 VGR saved errors: No error"));
    std::size_t answers = 0;
    for (const auto& line : Console())
        answers += line == "3 Analyzer SYST:ERR? returned: Default reply";
    EXPECT_EQ(answers, 10u);
}

TEST_F(AnalyzerBlockTest, ErrorQueueFunctionsNeedInit)
{
    for (auto fn : {+[](B_DeviceTMAnalyzer& b) { b.CheckErrors(); },
                    +[](B_DeviceTMAnalyzer& b) { b.ReadErrorQueue(); },
                    +[](B_DeviceTMAnalyzer& b) { b.LogErrorQueue(); }})
        EXPECT_EQ(FailureOf([&] { fn(*block); }),
                  ", Worker is not initialized. Please add the 'Init' BlockFunction to your test "
                  "procedure.");
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
