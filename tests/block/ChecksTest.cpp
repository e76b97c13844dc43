// CheckBlock and Catch: the firmware verdicts and the close after an abort.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(AnalyzerBlockTest, CheckBlockNeedsTheWorker)
{
    EXPECT_EQ(FailureOf([&] { block->CheckBlock("Analyzer"); }),
              ", Worker is not initialized. Please add the 'Init' BlockFunction to your test "
              "procedure.");
}

TEST_F(AnalyzerBlockTest, CheckBlockJudgesTheFirmwareOfTheConnectedAnalyzer)
{
    InitAndClear();

    auto reply = block->CheckBlock("Analyzer");

    EXPECT_TRUE(reply->CheckResult);
    EXPECT_STREQ(reply->CheckMessage, "");
    EXPECT_THAT(Dialogue(), ElementsAre("write *IDN?", "read 1024", "status"));
    EXPECT_THAT(Console(), ElementsAre("4 Executing block function: B_DeviceTMAnalyzer CheckBlock",
                                       "3 CheckBlock complete for ZR9"));
}

TEST_F(AnalyzerBlockTest, CheckBlockPassesAnOldFirmwareButSaysSo)
{
    runtime->SetAnswer("*IDN?", "Tollmark,ZR9-26,101234/026,2.10\n");
    InitAndClear();
    EXPECT_TRUE(block->CheckBlock("Analyzer")->CheckResult);
    EXPECT_THAT(Console(), ElementsAre("4 Executing block function: B_DeviceTMAnalyzer CheckBlock",
                                       "2 WARNING: Update Firmware Version 2.10 of ZR9!",
                                       "2 ERROR: CheckBlock ZR9"));
}

TEST_F(AnalyzerBlockTest, CheckBlockInEmulationModeKnowsNoDeviceAndStillPasses)
{
    MakeBlock(true);
    InitAndClear();

    auto reply = block->CheckBlock("Analyzer");

    EXPECT_TRUE(reply->CheckResult);
    EXPECT_THAT(Dialogue(), IsEmpty());
    EXPECT_THAT(Console(), ElementsAre("4 Executing block function: B_DeviceTMAnalyzer CheckBlock",
                                       "2 ERROR: Cannot read Firmware Version of Default reply",
                                       "2 ERROR: CheckBlock unknown device"));
}

TEST_F(AnalyzerBlockTest, CheckBlockReportsAZr6AsUnknownDevice)
{
    runtime->SetAnswer("*IDN?", "Tollmark,ZR6,1,1.0\n");
    InitAndClear();
    block->CheckBlock("Analyzer");
    EXPECT_TRUE(Logged("2 ERROR: CheckBlock unknown device"));
}

TEST_F(AnalyzerBlockTest, CheckBlockFailsOnANegativeConnectionStatus)
{
    InitAndClear();
    runtime->QueueStatus("VisaReadConn", -1);
    EXPECT_EQ(FailureOf([&] { block->CheckBlock("Analyzer"); }), "TMAnalyzer Check Block failed.");
}

TEST_F(AnalyzerBlockTest, CatchBeforeInitOnlyLogs)
{
    block->Catch("Analyzer");
    EXPECT_THAT(Console(), ElementsAre("4 B_DeviceTMAnalyzer Catch called!"));
    EXPECT_THAT(Dialogue(), IsEmpty());
}

TEST_F(AnalyzerBlockTest, CatchClosesTheConnectionAndKeepsTheWorker)
{
    InitAndClear();
    block->Catch("Analyzer");
    EXPECT_THAT(Dialogue(), ElementsAre("close"));
    EXPECT_THAT(Console(), ElementsAre("4 B_DeviceTMAnalyzer Catch called!",
                                       "3 Catch: B_DeviceTMAnalyzer Block Closed"));
    EXPECT_NE(block->GetWorker(), nullptr);

    // The connection is gone now: a second catch has nothing to close.
    runtime->ClearCalls();
    block->Catch("Analyzer");
    EXPECT_THAT(Dialogue(), IsEmpty());
}

TEST_F(AnalyzerBlockTest, CatchOnlyLogsAFailingClose)
{
    InitAndClear();
    runtime->QueueStatus("VisaCloseConn", -1);
    block->Catch("Analyzer");
    EXPECT_TRUE(Logged("1 B_DeviceTMAnalyzer Close failed."));

    // Calls cut short by an abort leave the worker's status negative; the
    // close after them succeeds and is no failure.
    InitAndClear();
    runtime->QueueStatus("VisaReadConn", -1073807339);
    std::string ignored;
    block->GetWorker()->SCPIQuery(ignored, "*IDN?");
    ASSERT_LT(block->GetWorker()->GetStatus(), 0);
    runtime->ClearCalls();
    block->Catch("Analyzer");
    EXPECT_FALSE(Logged("1 B_DeviceTMAnalyzer Close failed."));
    EXPECT_TRUE(Logged("3 Catch: B_DeviceTMAnalyzer Block Closed"));
}

struct FirmwareLogCase
{
    const char* device;
    const char* version;
    bool passes;
    const char* log; // "" when nothing is logged
};

class CheckFirmwareLog : public AnalyzerBlockTest,
                         public ::testing::WithParamInterface<FirmwareLogCase>
{
};

TEST_P(CheckFirmwareLog, LogsWhatItFinds)
{
    EXPECT_EQ(block->CheckFirmwareVersion(GetParam().device, GetParam().version),
              GetParam().passes);
    if (*GetParam().log == '\0')
        EXPECT_THAT(Console(), IsEmpty());
    else
        EXPECT_THAT(Console(), ElementsAre(GetParam().log));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CheckFirmwareLog,
    ::testing::Values(
        FirmwareLogCase{"ZR9", "2.22", true, ""},
        FirmwareLogCase{"ZR9", "2.10", false, "2 WARNING: Update Firmware Version 2.10 of ZR9!"},
        FirmwareLogCase{"ZR9", "2.40", true,
                        "2 WARNING: Test might not run on ZR9 with current Firmware Version 2.40"},
        FirmwareLogCase{"ZR9", "2.25", false, ""}, FirmwareLogCase{"ZR4", "1.40", true, ""},
        FirmwareLogCase{"ZR9", "2.30.1", true, ""},
        FirmwareLogCase{"unknown device", "2.22", false, ""}));

TEST_F(AnalyzerBlockTest, ExtractFirmwareVersionNamesTheTextItCouldNotRead)
{
    EXPECT_EQ(block->ExtractFirmwareVersion("Tollmark,ZR9,101234,none"), "");
    EXPECT_THAT(Console(), ElementsAre("2 ERROR: Cannot read Firmware Version of none"));
    EXPECT_EQ(block->ExtractFirmwareVersion(kIdentity), "2.30.03");
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
