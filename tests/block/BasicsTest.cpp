// The basic block functions: identity, open, close, reset, InitImm and
// options.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;

const char* const kNoWorker = ", Worker is not initialized. Please add the 'Init' BlockFunction "
                              "to your test procedure.";

TEST_F(AnalyzerBlockTest, WorkerFunctionsBeforeInitNameTheResultTag)
{
    EXPECT_EQ(FailureOf([&] { block->PrintIdentity(); }), kNoWorker);
    EXPECT_EQ(FailureOf([&] { block->InitImm(); }), kNoWorker);
    EXPECT_EQ(FailureOf([&] { block->SetOutputLoss("DUT_OUT", 1920.0); }), kNoWorker);

    block->SetResultTag("Step 4 Analyzer");
    EXPECT_EQ(FailureOf([&] { block->EnsureWorker(); }),
              std::string("Step 4 Analyzer") + kNoWorker);
    EXPECT_TRUE(Dialogue().empty());
}

TEST_F(AnalyzerBlockTest, PrintIdentityAnswersTheIdentityAndLogsTheOptions)
{
    InitAndClear();

    auto reply = block->PrintIdentity();

    EXPECT_EQ(reply->GetReplyMessage(), kIdentity);
    EXPECT_THAT(Dialogue(),
                ElementsAre("write *IDN?", "read 1024", "write *OPT?", "read -1", "status"));
    EXPECT_THAT(runtime->ExecutionTexts(), ElementsAre("H32,H31,Q27\n"));
    // A typed call runs the block function without the dispatch's log line.
    EXPECT_THAT(Console(), ElementsAre(std::string("3 PrintIdentity: ") + kIdentity,
                                       std::string("3 ") + kIdentity));
}

TEST_F(AnalyzerBlockTest, PrintIdentityFailsOnANegativeConnectionStatus)
{
    InitAndClear();
    runtime->QueueStatus("VisaReadConn", -1);
    EXPECT_EQ(FailureOf([&] { block->PrintIdentity(); }), "TMAnalyzer Print Identity failed.");
}

TEST_F(AnalyzerBlockTest, InitImmStartsAMeasurementAndNeverFails)
{
    InitAndClear();
    EXPECT_EQ(block->InitImm()->GetReply(), 0);
    EXPECT_THAT(Dialogue(), ElementsAre("wait INIT:IMM 30000"));

    runtime->ClearCalls();
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1073807339);
    EXPECT_EQ(block->InitImm()->GetReply(), 0);
    EXPECT_THAT(Dialogue(), ElementsAre("wait INIT:IMM 30000", "reset status"));
    EXPECT_TRUE(Logged("1 SCPIWrite error."));
}

TEST_F(AnalyzerBlockTest, CloseTwiceSucceedsTwice)
{
    InitAndClear();
    block->Close();
    EXPECT_EQ(block->GetWorker(), nullptr);
    block->Close();
    EXPECT_THAT(Dialogue(), ElementsAre("close"));
    EXPECT_EQ(FailureOf([&] { block->InitImm(); }), kNoWorker);
}

TEST_F(AnalyzerBlockTest, AFailedCloseKeepsTheWorker)
{
    InitAndClear();
    runtime->QueueStatus("VisaCloseConn", -1);
    EXPECT_EQ(FailureOf([&] { block->Close(); }), "TMAnalyzer Close failed.");
    EXPECT_NE(block->GetWorker(), nullptr);
}

TEST_F(AnalyzerBlockTest, OpenAndResetSendNothing)
{
    block->Open();
    block->Reset();
    InitAndClear();
    block->Open();
    block->Reset();
    EXPECT_TRUE(Dialogue().empty());
}

TEST_F(AnalyzerBlockTest, CheckOptionWithoutInitAsksTheVisaLayer)
{
    // No standard connection yet: the VISA layer says no option is there.
    EXPECT_FALSE(block->CheckOption("Q27")->GetOptionAvailable());
    EXPECT_TRUE(Logged("1 VisaStdCheckOption: Visa standard connection not opened. Call "
                       "VisaStdOpen first."));

    InitAndClear();
    runtime->AddOption("Q27");
    EXPECT_TRUE(block->CheckOption("Q27")->GetOptionAvailable());
    EXPECT_FALSE(block->CheckOption("Q63")->GetOptionAvailable());
    EXPECT_THAT(Dialogue(), ElementsAre("option Q27", "option Q63"));
}

TEST_F(AnalyzerBlockTest, CheckOptionInEmulationModeAnswersTrue)
{
    MakeBlock(true);
    InitAndClear();
    EXPECT_TRUE(block->CheckOption("Q27")->GetOptionAvailable());
    EXPECT_TRUE(Dialogue().empty());
}

TEST_F(AnalyzerBlockTest, DispatchedCallsReplyOnceOrFailWithoutReply)
{
    auto settle = block->CreateSettlingTimeTypePtr(0);
    void* parameter = settle.get();
    unsigned long long token = 7;
    void* handle = &token;
    block->ReceiveMessageUserCallback("Analyzer", "", "SettlingTime", "Step 1", parameter, handle,
                                      "route");
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 1u);
    EXPECT_TRUE(Logged("4 Executing block function: B_DeviceTMAnalyzer SettlingTime"));

    auto identity = block->CreatePrintIdentityTypePtr();
    parameter = identity.get();
    EXPECT_EQ(FailureOf(
                  [&]
                  {
                      block->ReceiveMessageUserCallback("Analyzer", "", "PrintIdentity", "Step 2",
                                                        parameter, handle, "route");
                  }),
              std::string("Step 2") + kNoWorker);
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 1u);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
