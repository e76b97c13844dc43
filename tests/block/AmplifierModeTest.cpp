// Acquisition modes, model orders and trace saving of the amplifier set-up.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <vector>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int kVisaError = -1073807339;
const char* const kNoWorker =
    ", Worker is not initialized. Please add the 'Init' BlockFunction to your test procedure.";

class AmplifierModeTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
    }
    std::string StoredMode() const
    {
        return runtime->DeviceParams().GetText(kConn, "LastQ27AcqMode");
    }
};

TEST_F(AmplifierModeTest, EachModeSendsItsCommandOrNothingAndIsStored)
{
    struct Case
    {
        const char* mode;
        std::vector<std::string> dialogue;
    };
    const std::vector<Case> cases = {
        {"Sync", {"write CONF:SYNC:STAT 1; *OPC?", "read 1024", "status"}},
        {"Async", {"write CONF:SYNC:STAT 0; *OPC?", "read 1024", "status"}},
        {"NotValid", {"status"}},
        {"sync", {"status"}}, // modes compare exactly: stored, nothing sent
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        runtime->ClearCalls();
        block->SetQ27AcqMode(c.mode);
        EXPECT_THAT(Dialogue(), ElementsAreArray(c.dialogue));
        EXPECT_EQ(StoredMode(), c.mode);
        EXPECT_EQ(block->GetLastQ27AcqMode()->GetLastQ27AcqMode(), c.mode);
    }
}

TEST_F(AmplifierModeTest, ARepeatedModeIsSentAgainOnlyWhenDirtyOrForced)
{
    runtime->DeviceParams().SetForce(false); // Init's ForceScpi defaults to true
    block->SetQ27AcqMode("Sync");
    block->SetQ27AcqMode("Sync");
    EXPECT_EQ(runtime->CountOf("VisaWriteConn"), 1u);

    runtime->DeviceParams().SetDirty(kConn, "LastQ27AcqMode", true);
    block->SetQ27AcqMode("Sync");
    EXPECT_EQ(runtime->CountOf("VisaWriteConn"), 2u);

    runtime->DeviceParams().SetForce(true);
    block->SetQ27AcqMode("Sync");
    EXPECT_EQ(runtime->CountOf("VisaWriteConn"), 3u);
}

TEST_F(AmplifierModeTest, ABadConnectionStatusFailsTheModeChangeEvenWhenNothingIsSent)
{
    runtime->SetStatus("VisaGetStatus", kVisaError);
    EXPECT_EQ(FailureOf([&] { block->SetQ27AcqMode("NotValid"); }),
              "TMAnalyzer set Q27 Acq Mode failed.");
    EXPECT_EQ(StoredMode(), "NotValid");
}

TEST_F(AmplifierModeTest, ModelOrdersAreInsertedUnchanged)
{
    block->SetModelOrder("1-11", "3");
    EXPECT_THAT(Dialogue(), ElementsAre("query :CONFigure:MODeling:AMAM:ORDer '1-11'; *OPC?",
                                        "query :CONFigure:MODeling:AMPM:ORDer '3'; *OPC?"));
}

TEST_F(AmplifierModeTest, AModelOrderThatCouldEndTheCommandIsRefused)
{
    for (const char* order : {"1-9'; SYST:PRES", "1;2", "5\n"})
    {
        SCOPED_TRACE(order);
        EXPECT_EQ(FailureOf([&] { block->SetModelOrder("1-9", order); }),
                  std::string("TMAnalyzer Set Model Order: the order '") + order +
                      "' is not a plain value; nothing sent.");
    }
    EXPECT_TRUE(Dialogue().empty());
}

TEST_F(AmplifierModeTest, ModelOrderAndTraceSaveDoNotFailOnABadConnectionStatus)
{
    runtime->SetStatus("VisaGetStatus", kVisaError);
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* lastSent;
    };
    const std::vector<Case> cases = {
        {"SetModelOrder", [this] { block->SetModelOrder("1-9", "0-7"); },
         "query :CONFigure:MODeling:AMPM:ORDer '0-7'; *OPC?"},
        {"SaveTrace", [this] { block->SaveTrace(true, false); }, "write FORM ASC"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime->ClearCalls();
        EXPECT_EQ(FailureOf(c.call), "(no exception)");
        ASSERT_FALSE(Dialogue().empty());
        EXPECT_EQ(Dialogue().back(), c.lastSent);
    }
}

TEST_F(AnalyzerBlockTest, TheStoredModeAndSweepTimeFactorAreAnsweredWithoutWorker)
{
    block->SetValueLastQ27AcqMode("Async", 0);
    block->SetValueSweepTimeFactor(2.5, 0);
    EXPECT_EQ(block->GetLastQ27AcqMode()->GetLastQ27AcqMode(), "Async");
    EXPECT_DOUBLE_EQ(block->GetSweepTimeFactor()->GetSweepTimeFactor(), 2.5);
    EXPECT_TRUE(Dialogue().empty());
}

TEST_F(AnalyzerBlockTest, AmplifierFunctionsNeedTheWorker)
{
    EXPECT_EQ(FailureOf([&] { block->SetQ27AcqMode("Sync"); }), kNoWorker);
    EXPECT_EQ(FailureOf([&] { block->SetModelOrder("1-9", "0-7"); }), kNoWorker);
    EXPECT_EQ(FailureOf([&] { block->SaveTrace(true, true); }), kNoWorker);
    EXPECT_EQ(FailureOf([&] { block->ReadPxdB(true); }), kNoWorker);
    EXPECT_EQ(FailureOf([&] { block->InitQ27(true, "AUTO", 0.0, -0.0226, -0.02, true, 0.05); }),
              kNoWorker);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
