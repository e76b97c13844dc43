// MeasureEvm and MeasureEvmLte: the waveform-key and automatic tables, and
// their failures.
#include "tests/block/MeasurementFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using Lines = std::vector<std::string>;

constexpr const char* kLteResult = "INIT:IMM;*WAI;:FETC:SUMM:EVM:ALL:AVER?";

Lines CodeDomain(const std::string& application, const std::string& result)
{
    return {application, "SENS:FREQ:CENT 1920.000000 MHz", "wait INIT:IMM 30000", result,
            "INST:SEL Amplifier;*OPC?"};
}

Lines LteAutomatic(const std::string& bandwidth)
{
    return {"INST:SEL LTE; *OPC?",     bandwidth,
            ":UL:DEM:ACON ALL; *OPC?", "SENS:FREQ:CENT 1920.000000 MHz",
            "wait INIT:IMM 30000",     kLteResult,
            "INST:SEL Amplifier;*OPC?"};
}

Lines LteBlocks(int bandwidth, int offset, int count)
{
    return {"INST:SEL LTE; *OPC?",
            ":UL:DEM:ACON OFF; *OPC?",
            ":CONF:UL:CSUB 1; *OPC?",
            "CONF:UL:BW BW" + std::to_string(bandwidth) + "_00; *OPC?",
            "CONF:UL:SUBF0:ALL:MOD QPSK; *OPC?",
            "CONF:UL:SUBF0:All:RBOF " + std::to_string(offset) + "; *OPC?",
            "CONF:UL:SUBF0:ALL:RBC " + std::to_string(count) + "; *OPC?",
            "CONF:UL:PUCC:NORB 0; *OPC?",
            "SENS:FREQ:CENT 1920.000000 MHz",
            "wait INIT:IMM 30000",
            kLteResult,
            "INST:SEL Amplifier;*OPC?"};
}

const Lines kEvdo = CodeDomain("INST:SEL MDO; *OPC?", "CALC:MARK:FUNC:CDP:RES? MACC");
const Lines kWcdma = CodeDomain("INST:SEL MWCD; *OPC?", "CALC:MARK:FUNC:WCDP:RES? MACC");
const Lines kCdma2000 = CodeDomain("INST:SEL MC2K; *OPC?", "CALC:MARK:FUNC:CDP:RES? MACC");
const Lines kNothing = {"INST:SEL Amplifier;*OPC?"};

struct EvmCase
{
    std::string waveform;
    std::string segment;
    std::string standard;
    Lines commands;
    double evm;
    bool automatic; // the key matched no waveform row
};

// Code-domain results answer 1.25 (first of three), LTE ones 2.5.
const EvmCase kCases[] = {
    {"multistd_2", "EVDO_RevA_ST2_4096", "LTE10M", kEvdo, 1.25, false},
    {"multistd_2", "3GPP_FDD_REL99", "LTE10M", kWcdma, 1.25, false},
    {"multistd_2", "3GPP_FDD_HSPAplus_TS34-121-1-C-11-1-4", "LTE10M", kWcdma, 1.25, false},
    {"multistd_2", "CDMA2k_RC1_9-6kbps", "LTE10M", kCdma2000, 1.25, false},
    {"multistd_2", "ul_20MHz_CID1_PUSCH100RB_bestacp_1msec", "LTE10M", kNothing, -999.0, false},
    {"multistd_2", "ul_10MHz_CID1_PUSCH50RB_bestacp_1msec", "LTE10M", kNothing, -999.0, false},
    {"multistd_2", "LTE_FDD_5M25RB", "WCDMA", LteBlocks(5, 0, 25), 2.5, false},
    {"multistd_2", "LTE_FDD_5M8RB17S", "WCDMA", LteBlocks(5, 17, 8), 2.5, false},
    {"multistd_2", "LTE_FDD_10M12RB0S", "WCDMA", LteBlocks(10, 0, 12), 2.5, false},
    {"multistd_2", "LTE_FDD_10M50RB", "WCDMA", LteBlocks(10, 0, 50), 2.5, false},
    {"multistd_2", "LTE_FDD_10M12RB38S", "WCDMA", LteBlocks(10, 38, 12), 2.5, false},
    {"multistd_2", "LTE_FDD_10M1RB0S", "WCDMA", LteBlocks(10, 0, 1), 2.5, false},
    {"multistd_2", "LTE_FDD_5M8RB0S", "WCDMA", LteBlocks(5, 0, 8), 2.5, false},
    {"multistd_2", "LTE_FDD_20M100RB", "WCDMA", LteBlocks(20, 0, 100), 2.5, false},
    // Keys compare exactly: case, length and the file they come from.
    {"multistd_2", "lte_fdd_20m100rb", "WCDMA", kWcdma, 1.25, true},
    {"multistd_2", "LTE_FDD_20M100RB ", "EVDO", kEvdo, 1.25, true},
    {"multistd_2", "", "CDMA2k", kCdma2000, 1.25, true},
    {"multistd_3", "LTE_FDD_10M50RB", "LTE1p4M", LteAutomatic("CONF:UL:BW BW1_40; *OPC?"), 2.5,
     true},
    {"lte10m_61_44", "", "LTE3M", LteAutomatic("CONF:UL:BW BW3_00; *OPC?"), 2.5, true},
    {"multistd_2", "other", "LTE5M", LteAutomatic("CONF:UL:BW BW5_00; *OPC?"), 2.5, true},
    {"multistd_2", "other", "LTE10M", LteAutomatic("CONF:UL:BW BW10_00; *OPC?"), 2.5, true},
    {"multistd_2", "other", "LTE15M", LteAutomatic("CONF:UL:BW BW15_00; *OPC?"), 2.5, true},
    {"multistd_2", "other", "LTE20M", LteAutomatic("CONF:UL:BW BW20_00; *OPC?"), 2.5, true},
    {"multistd_2", "other", "NONEStd", kNothing, -999.0, true},
    {"multistd_2", "other", "lte10m", kNothing, -999.0, true},
};

class EvmTest : public MeasurementTest
{
protected:
    void SetUp() override
    {
        MeasurementTest::SetUp();
        runtime->SetAnswer("CALC:MARK:FUNC:CDP:RES? MACC", "1.25,7.5,3\n");
        runtime->SetAnswer("CALC:MARK:FUNC:WCDP:RES? MACC", " 1.25, 9\n");
        runtime->SetAnswer(kLteResult, "2.5\n");
    }
};

TEST_F(EvmTest, TheGeneratorsWaveformOrTheStandardSelectsTheMeasurement)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.waveform + "/" + c.segment + " " + c.standard);
        runtime->ClearCalls();
        QueueGenerator({.waveform = c.waveform, .segment = c.segment});

        const auto reply = block->MeasureEvm(true, 1920.0, c.standard.c_str());

        EXPECT_DOUBLE_EQ(reply->GetEvmValue(), c.evm);
        EXPECT_THAT(Sent(), ElementsAreArray(c.commands));
        EXPECT_EQ(GeneratorRequests(), 1u);
        EXPECT_TRUE(Logged("3 Starting EVM...\n"));
        EXPECT_EQ(Logged("3 Measure EVM: Using Auto-Demodulation."), c.automatic);
        EXPECT_EQ(Logged("3 Measure EVM: Unknown TX-Standard!"), c.evm == -999.0 && c.automatic);
        EXPECT_THAT(Measured({"EVM"}), ElementsAre("1 EVM % " + FormatDouble(c.evm)));
        EXPECT_THAT(ResultsNamed("Demodulated EVM"),
                    ElementsAre(StartsWith("0 Demodulated EVM ms ")));
        EXPECT_EQ(OpenTimers(), 0);
    }
}

TEST_F(EvmTest, WithoutEvmNothingIsMeasuredButTheTime)
{
    const auto reply = block->MeasureEvm(false, 1920.0, "LTE10M");
    EXPECT_DOUBLE_EQ(reply->GetEvmValue(), -999.0);
    EXPECT_THAT(Dialogue(), IsEmpty());
    EXPECT_EQ(GeneratorRequests(), 0u);
    EXPECT_THAT(Results(), ElementsAre(StartsWith("0 Demodulated EVM ms ")));
}

TEST_F(EvmTest, AGeneratorWithoutArbGivesNoMeasurement)
{
    block->SetContextWord0(3);
    block->SetContextWord1(41);
    QueueGenerator({.arbEnabled = false});

    const auto reply = block->MeasureEvm(true, 1920.0, "LTE10M");

    EXPECT_DOUBLE_EQ(reply->GetEvmValue(), -999.0);
    EXPECT_TRUE(Logged("1 Rep: 3, Step: 41, EVM measurement not possible, ARB not enabled!"));
    EXPECT_THAT(Sent(), IsEmpty()); // nor a return to the amplifier application
    EXPECT_THAT(Results(), ElementsAre(StartsWith("0 Demodulated EVM ms ")));
}

TEST_F(EvmTest, AResultWithoutNumberLeavesNoValue)
{
    runtime->SetAnswer(kLteResult, "\n");
    runtime->SetAnswer("CALC:MARK:FUNC:CDP:RES? MACC", "NAK\n");
    for (const char* segment : {"LTE_FDD_10M50RB", "EVDO_RevA_ST2_4096"})
    {
        SCOPED_TRACE(segment);
        QueueGenerator({.segment = segment});
        EXPECT_DOUBLE_EQ(block->MeasureEvm(true, 1920.0, "LTE10M")->GetEvmValue(), -999.0);
    }
}

TEST_F(EvmTest, FailuresNameTheMeasurementAndLeakNoTimer)
{
    struct Failure
    {
        std::string segment;
        std::string text;
    };
    for (const Failure& f : {Failure{"LTE_FDD_10M50RB", "TMAnalyzer Measure EVM LTE failed."},
                             Failure{"EVDO_RevA_ST2_4096", "TMAnalyzer Measure EVM failed."}})
    {
        SCOPED_TRACE(f.segment);
        runtime->ClearCalls();
        QueueGenerator({.segment = f.segment});
        runtime->SetStatus("VisaGetStatus", -1073807339);

        EXPECT_EQ(FailureOf([&] { block->MeasureEvm(true, 1920.0, "LTE10M"); }), f.text);
        EXPECT_THAT(ResultsNamed("Demodulated EVM"), IsEmpty());
        EXPECT_EQ(OpenTimers(), 0);
        runtime->SetStatus("VisaGetStatus", 0);
    }
}

TEST_F(EvmTest, AGeneratorThatDoesNotAnswerFailsTheMeasurement)
{
    EXPECT_EQ(FailureOf([&] { block->MeasureEvm(true, 1920.0, "LTE10M"); }),
              "SendSyncMsgData call within SendSyncGetSigGenSettings returned NULL.");
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(OpenTimers(), 0);
}

TEST_F(AnalyzerBlockTest, EvmNeedsTheWorker)
{
    EXPECT_EQ(FailureOf([&] { block->MeasureEvm(true, 1920.0, "LTE10M"); }),
              ", Worker is not initialized. Please add the 'Init' BlockFunction to your test "
              "procedure.");
    EXPECT_EQ(FailureOf([&] { block->MeasureEvmLte(0, 50, 1920.0, 10); }),
              ", Worker is not initialized. Please add the 'Init' BlockFunction to your test "
              "procedure.");
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
