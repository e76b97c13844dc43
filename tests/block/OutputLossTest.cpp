// SetOutputLoss and SettlingTime: the look-up rules and the delay's limits.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

class OutputLossTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear(); // offset 23.5 dB sent and recorded
    }

    std::vector<std::string> PathLossCalls() const
    {
        std::vector<std::string> lines;
        for (const auto& call : runtime->CallsNamed("SendSyncGetPathLoss"))
            lines.push_back(call.args[0] + " " + call.args[1] + " " + call.args[2]);
        return lines;
    }
};

TEST_F(OutputLossTest, TheFirstLookUpAppliesTheNegatedLoss)
{
    runtime->SetDoubleResult("SendSyncGetPathLoss", 3.5);

    block->SetOutputLoss("DUT_OUT", 1920.0);

    EXPECT_THAT(PathLossCalls(), ElementsAre("DUT_OUT 1.92e+09 0"));
    EXPECT_THAT(Dialogue(),
                ElementsAre("query DISP:TRAC:Y:RLEV:OFFS -3.500000dB ;*OPC?", "status"));
    EXPECT_TRUE(Logged("3 Output Correction: -3.500000 dB"));
    EXPECT_THAT(ResultsNamed("Output Loss"), ElementsAre("1 Output Loss dB 3.5"));
    EXPECT_THAT(ResultsNamed("GetPathLoss Time"),
                ElementsAre(StartsWith("0 GetPathLoss Time ms ")));
    auto& params = runtime->DeviceParams();
    EXPECT_EQ(params.GetText(kConn, "CurrentOutputPath"), "DUT_OUT");
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "CurrentOutputLossFreq"), 1920.0);
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "CurrentOutputLoss"), -3.5);
}

TEST_F(OutputLossTest, TheSamePathAndFrequencyAgainLooksNothingUp)
{
    runtime->SetDoubleResult("SendSyncGetPathLoss", -2.0);
    block->SetOutputLoss("DUT_OUT", 1920.0);
    runtime->ClearCalls();

    block->SetOutputLoss("DUT_OUT", 1920.0);

    EXPECT_THAT(PathLossCalls(), IsEmpty());
    EXPECT_THAT(Dialogue(), ElementsAre("status")); // only the block function's own check
    EXPECT_THAT(ResultsNamed("Output Loss"), IsEmpty());
    EXPECT_THAT(ResultsNamed("GetPathLoss Time"), SizeIs(1));
}

TEST_F(OutputLossTest, ALossWhoseNegationIsTheStoredOffsetSendsNoCommand)
{
    runtime->SetDoubleResult("SendSyncGetPathLoss", -23.5); // Init sent 23.5 dB

    block->SetOutputLoss("DUT_OUT", 1950.0);

    EXPECT_THAT(PathLossCalls(), ElementsAre("DUT_OUT 1.95e+09 0"));
    EXPECT_THAT(Dialogue(), ElementsAre("status"));
    EXPECT_FALSE(Logged("3 Output Correction: 23.500000 dB"));
    EXPECT_THAT(ResultsNamed("Output Loss"), ElementsAre("1 Output Loss dB -23.5"));
}

TEST_F(OutputLossTest, PathsAndFrequenciesCompareExactly)
{
    block->SetOutputLoss("DUT_OUT", 1920.0);
    block->SetOutputLoss("DUT_OUT", 1920.0 + 1e-7); // a tenth of a hertz more
    block->SetOutputLoss("dut_out", 1920.0 + 1e-7);
    EXPECT_THAT(PathLossCalls(), SizeIs(3));
}

TEST_F(OutputLossTest, ForceScpiDoesNotRepeatALookUp)
{
    runtime->DeviceParams().SetForce(true);
    block->SetOutputLoss("DUT_OUT", 1920.0);
    block->SetOutputLoss("DUT_OUT", 1920.0);
    EXPECT_THAT(PathLossCalls(), SizeIs(1));
}

TEST_F(OutputLossTest, ANegativeConnectionStatusFailsTheBlockFunction)
{
    runtime->SetStatus("VisaGetStatus", -1);
    EXPECT_EQ(FailureOf([&] { block->SetOutputLoss("DUT_OUT", 1920.5); }),
              "TMAnalyzer set Output Loss failed. Path: DUT_OUT ; Frequency 1920.500000");
}

TEST_F(OutputLossTest, ARuntimeFailureLeavesTheParametersAlone)
{
    runtime->FailOn("SendSyncGetPathLoss", "Path 'NOPE' is not configured");
    EXPECT_EQ(FailureOf([&] { block->SetOutputLoss("NOPE", 1920.0); }),
              "Path 'NOPE' is not configured");
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "CurrentOutputPath"), "Empty");
    EXPECT_DOUBLE_EQ(runtime->DeviceParams().GetDouble(kConn, "CurrentOutputLoss"), 23.5);
}

TEST_F(AnalyzerBlockTest, SettlingTimeWorksWithoutInitAndRefusesUnboundedWaits)
{
    block->SettlingTime(0);
    block->SettlingTime(1);
    EXPECT_EQ(FailureOf([&] { block->SettlingTime(10001); }),
              "TMAnalyzer Settling Time: SettlingTimeMs 10001 is outside the range 0 to 10000 ms.");
    EXPECT_EQ(FailureOf([&] { block->SettlingTime(-1); }),
              "TMAnalyzer Settling Time: SettlingTimeMs -1 is outside the range 0 to 10000 ms.");
    EXPECT_TRUE(Dialogue().empty());
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
