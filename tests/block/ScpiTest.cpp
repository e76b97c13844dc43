// The SCPI pass-through block functions.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <vector>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ScpiTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
    }
};

TEST_F(ScpiTest, EveryPassThroughNeedsInit)
{
    MakeBlock(false, "Tag#7");
    const std::string message =
        "Tag#7, Worker is not initialized. Please add the 'Init' BlockFunction to your test "
        "procedure.";
    EXPECT_EQ(FailureOf([&] { block->SCPIWrite("*RST", false, "string", 3, "R", "U"); }), message);
    EXPECT_EQ(
        FailureOf([&]
                  { block->SCPIWriteTillDone("*RST", 2000, false, false, "string", 3, "R", "U"); }),
        message);
    EXPECT_EQ(FailureOf([&] { block->SCPIQuery("*IDN?"); }), message);
    EXPECT_EQ(FailureOf([&] { block->SCPIRead(); }), message);
    EXPECT_THAT(Dialogue(), IsEmpty());
}

TEST_F(ScpiTest, WriteTillDonePassesItsArgumentsAndTheAccumulatedStatus)
{
    auto reply =
        block->SCPIWriteTillDone("INIT:IMM; *WAI", 5000, true, false, "string", 3, "R", "U");
    EXPECT_EQ(reply->GetReply(), 0);
    EXPECT_THAT(Dialogue(), ElementsAre("wait INIT:IMM; *WAI 5000"));
    EXPECT_EQ(runtime->CallsNamed("VisaWriteAndWaitTillDone").at(0).args.at(3), "true");

    // A query that failed earlier leaves the worker's status negative for good.
    runtime->QueueStatus("VisaReadConn", -5);
    EXPECT_EQ(FailureOf([&] { block->SCPIQuery("*IDN?"); }), "TMAnalyzer SCPI Query *IDN? failed.");
    runtime->SetStatus("VisaGetStatus", 0);
    EXPECT_LT(
        block->SCPIWriteTillDone("*CLS", 2000, false, false, "string", 3, "R", "U")->GetReply(), 0);
}

TEST_F(ScpiTest, WriteLogsTheValueAfterTheWrite)
{
    auto reply = block->SCPIWrite("FREQ:SPAN 200000", true, "double", 3, "Frequency Span", "Hz");
    EXPECT_EQ(reply->GetReply(), 0);
    EXPECT_THAT(Dialogue(), ElementsAre("write FREQ:SPAN 200000", "status", "status"));
    const auto results = runtime->CallsNamed("SendAsyncLogResultDouble");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].args,
              (std::vector<std::string>{"1", "Frequency Span", "Hz", "3", "2e+05"}));

    runtime->ClearCalls();
    block->SCPIWrite("FREQ:SPAN 200000", false, "double", 3, "Frequency Span", "Hz");
    EXPECT_THAT(Results(), IsEmpty());
}

TEST_F(ScpiTest, AFailedWriteIsLoggedResetAndAnsweredWithTheStatusAfterTheReset)
{
    runtime->QueueStatus("VisaWriteConn", -7);
    auto reply = block->SCPIWrite("FREQ:CENT 1e9", false, "string", 3, "R", "U");
    EXPECT_EQ(reply->GetReply(), 0);
    EXPECT_TRUE(Logged("1 SCPI Write error. Command: 'FREQ:CENT 1e9'"));
    EXPECT_THAT(Dialogue(), ElementsAre("write FREQ:CENT 1e9", "reset status", "status", "status"));
}

TEST_F(ScpiTest, ANegativeConnectionStatusFailsWithTheFunctionsText)
{
    runtime->SetStatus("VisaGetStatus", -1);
    EXPECT_EQ(FailureOf([&] { block->SCPIWrite("FREQ:CENT 1", false, "string", 3, "R", "U"); }),
              "TMAnalyzer SCPI Write FREQ:CENT 1 failed.");
    EXPECT_EQ(FailureOf([&] { block->SCPIQuery("FREQ:CENT?"); }),
              "TMAnalyzer SCPI Query FREQ:CENT? failed.");
    EXPECT_EQ(FailureOf([&] { block->SCPIRead(); }), "TMAnalyzer SCPI Read failed.");
}

TEST_F(ScpiTest, QueryAndReadAnswerTheInstrumentsText)
{
    EXPECT_EQ(block->SCPIQuery("*IDN?")->GetReplyMessage(), kIdentity);
    EXPECT_THAT(Dialogue(), ElementsAre("write *IDN?", "read 1024", "status"));

    runtime->ClearCalls();
    runtime->QueueReadAnswer("-12.5\n");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(block->SCPIRead()->GetReplyMessage(), "-12.5\n");
    // The answer's own line feed ends the line: no empty line after it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ID: -12.5\n");
    EXPECT_THAT(Dialogue(), ElementsAre("read -1", "status"));
}

TEST_F(ScpiTest, AFailedWriteStillLogsItsResult)
{
    struct Case
    {
        const char* name;
        const char* failing; // the runtime call that fails
        std::function<void()> write;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"SCPIWrite", "VisaWriteConn",
         [this] { block->SCPIWrite("FREQ:CENT 1e9", true, "double", 2, "Center", "Hz"); },
         "1 SCPI Write error. Command: 'FREQ:CENT 1e9'"},
        {"SCPIWriteTillDone", "VisaWriteAndWaitTillDone",
         [this] {
             block->SCPIWriteTillDone("FREQ:CENT 1e9", 2000, false, true, "double", 2, "Center",
                                      "Hz");
         },
         "1 SCPIWrite error."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime->ClearCalls();
        runtime->QueueStatus(c.failing, -7);
        c.write();
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_THAT(Results(), ElementsAre("1 Center Hz 1e+09"));
    }
}

TEST_F(ScpiTest, AnEmptyCommandIsSentAsAnEmptyText)
{
    block->SCPIWrite("", false, "string", 3, "R", "U");
    EXPECT_THAT(Dialogue(), ElementsAre("write ", "status", "status"));

    runtime->ClearCalls();
    EXPECT_EQ(block->SCPIQuery("")->GetReplyMessage(), "1\n");
    EXPECT_THAT(Dialogue(), ElementsAre("write ", "read 1024", "status"));
}

TEST_F(AnalyzerBlockTest, EmulatedQueriesAndReadsAnswerTheDefaultReply)
{
    MakeBlock(true);
    RunInit();
    EXPECT_EQ(block->SCPIQuery("*IDN?")->GetReplyMessage(), "Default reply");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(block->SCPIRead()->GetReplyMessage(), "Default reply");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ID: Default reply\n");
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
