// The worker's conventions: result logging, folded status, failing writes,
// reads, the preset and the attenuator check.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WorkerTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
        worker_ = block->GetWorker();
    }

    B_DeviceTMAnalyzerWorker* worker_ = nullptr;
};

struct LogResultCase
{
    const char* command;
    const char* type;
    std::vector<std::string> results;
    bool warned;
};

class WorkerLogResult : public WorkerTest, public ::testing::WithParamInterface<LogResultCase>
{
};

TEST_P(WorkerLogResult, LogsTheWrittenValueAsItsType)
{
    worker_->SCPIWrite(GetParam().command, true, GetParam().type, 2, "Value", "Hz");
    EXPECT_EQ(Results(), GetParam().results);
    EXPECT_EQ(Logged(std::string("2 Conversion to selected Data Type '") + GetParam().type +
                     "' (result header 'Value') failed. Result is logged as string. Please "
                     "select right type."),
              GetParam().warned);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WorkerLogResult,
    ::testing::Values(
        LogResultCase{"FREQ:OFFS 1kHz", "int", {"1 Value Hz 1"}, false},
        LogResultCase{"FREQ:OFFS 1kHz", "double", {"1 Value Hz 1"}, false},
        LogResultCase{"FREQ:CENT?", "int", {"1 Value Hz FREQ:CENT?"}, true},
        LogResultCase{"FREQ:CENT?", "double", {"1 Value Hz 0"}, false},
        LogResultCase{"FREQ:CENT 500000", "string", {"1 Value Hz 500000"}, false},
        LogResultCase{"SWE:POIN 99999999999", "int", {"1 Value Hz 99999999999"}, true},
        LogResultCase{"DISP:TRAC:Y:RLEV -10.25 dBm", "double", {"1 Value Hz -10.25"}, false},
        LogResultCase{"INIT:CONT ON", "bool", {"1 Value Hz ON"}, false}));

TEST_F(WorkerTest, NothingIsLoggedUnlessAsked)
{
    worker_->SCPIWrite("FREQ:CENT 500000", false, "int", 2, "Value", "Hz");
    EXPECT_THAT(Results(), IsEmpty());
}

TEST_F(WorkerTest, DoubleResultsCarryTheirDecimals)
{
    worker_->SCPIWrite("FREQ:CENT 1.5", true, "double", 2, "Value", "Hz");
    const auto calls = runtime->CallsNamed("SendAsyncLogResultDouble");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[3], "2");
}

TEST_F(WorkerTest, FailingWritesAnswerZeroAndResetTheConnectionStatus)
{
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1);
    EXPECT_EQ(worker_->SCPIWriteTillDone("*RST", 2000, false, false, "string", 3, "R", "U"), 0);
    EXPECT_TRUE(Logged("1 SCPIWrite error."));
    EXPECT_EQ(block->VisaStdGetStatus(0), 0); // the reset status

    runtime->QueueStatus("VisaWriteConn", -1);
    EXPECT_EQ(worker_->SCPIWrite("FREQ:CENT 1", false, "string", 3, "R", "U"), 0);
    EXPECT_TRUE(Logged("1 SCPI Write error. Command: 'FREQ:CENT 1'"));
    EXPECT_EQ(worker_->GetStatus(), 0); // writes leave the accumulated status alone
}

TEST_F(WorkerTest, QueriesFoldFailuresIntoTheStatusForGood)
{
    std::string reply;
    runtime->QueueStatus("VisaReadConn", -1);
    worker_->SCPIQuery(reply, "*IDN?");
    EXPECT_LT(worker_->GetStatus(), 0);
    worker_->SCPIQuery(reply, "*IDN?");
    EXPECT_EQ(reply, kIdentity);
    EXPECT_LT(worker_->GetStatus(), 0);
}

TEST_F(WorkerTest, ReadPrintsTheAnswer)
{
    runtime->QueueReadAnswer("42\n");
    std::string reply;
    ::testing::internal::CaptureStdout();
    worker_->SCPIRead(reply);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ID: 42\n");
    EXPECT_EQ(reply, "42\n");
    EXPECT_THAT(Dialogue(), ElementsAre("read -1"));
}

TEST_F(WorkerTest, PresetAndTheAttenuatorCheck)
{
    worker_->Preset();
    EXPECT_THAT(Dialogue(), ElementsAre("wait SYST:PRES; 2000"));
    EXPECT_EQ(runtime->CountOf("SetDirtyAllParameters"), 1u); // every setting is stale now
    runtime->ClearCalls();
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1);
    EXPECT_EQ(FailureOf([&] { worker_->Preset(); }), "Analyzer preset error");
    EXPECT_EQ(runtime->CountOf("SetDirtyAllParameters"), 0u);

    worker_->SetElecAttAvailable(false);
    worker_->SetElecAttRequested(true);
    EXPECT_EQ(FailureOf([&] { worker_->CheckElecAtt(); }),
              "Electrical Step Attenuator is not available.");
    EXPECT_FALSE(worker_->CheckElecAtt()); // the request was withdrawn
    worker_->SetElecAttAvailable(true);
    worker_->SetElecAttRequested(true);
    EXPECT_TRUE(worker_->CheckElecAtt());
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
