// MeasureHarmonics and SpectrumACLR: harmonic spans and every ACLR layout
// with its correction.
#include "tests/block/MeasurementFixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using Lines = std::vector<std::string>;

constexpr const char* kPeak = "INIT:IMM;*WAI;:CALC:MARK:MAX;Y?";
constexpr const char* kMcac = "*WAI;:CALC:MARK:FUNC:POW:RES? MCAC";
const std::vector<std::string> kHarmonicResults = {"Harm. 2", "Harm. 3", "Harm. 4"};
const std::vector<std::string> kAclrResults = {"E-UTRA ACLR_Low", "E-UTRA ACLR_Up",
                                               "UTRA ACLR1_Low",  "UTRA ACLR1_Up",
                                               "UTRA ACLR2_Low",  "UTRA ACLR2_Up"};

TEST_F(MeasurementTest, HarmonicsAreMeasuredAtMultiplesOfTheCarrierUpToTheOrder)
{
    runtime->QueueAnswer(kPeak, "-40.5\n");
    runtime->QueueAnswer(kPeak, "-52.25,1\n");

    const auto reply = block->MeasureHarmonics(1000.0, 3, "LTE10M", "DUT_OUT");

    EXPECT_DOUBLE_EQ(reply->GetHarmLevel(), -52.25);
    EXPECT_THAT(Sent(), ElementsAre("INST:SEL Harmonics;*OPC?",
                                    "FREQ:CENT 2000.000000MHz;*WAI; :FREQ:SPAN 20000000.000000; "
                                    "*OPC?",
                                    kPeak,
                                    "FREQ:CENT 3000.000000MHz;*WAI; :FREQ:SPAN 30000000.000000; "
                                    "*OPC?",
                                    kPeak, "INST:SEL Amplifier;*OPC?"));
    EXPECT_THAT(runtime->CallsNamed("SendSyncGetPathLoss"), testing::SizeIs(1));
    EXPECT_THAT(Measured(kHarmonicResults),
                ElementsAre("1 Harm. 2 dBm -40.5", "1 Harm. 3 dBm -52.25"));
    EXPECT_TRUE(Logged("4 Harmonic Measurement -52.250000"));
    EXPECT_THAT(ResultsNamed("Harmonics"), ElementsAre(StartsWith("0 Harmonics ms ")));
    EXPECT_EQ(OpenTimers(), 0);
}

TEST_F(MeasurementTest, TheHarmonicSpanFollowsTheStandardsBandwidth)
{
    struct SpanCase
    {
        std::string standard;
        std::string span; // of the 2nd harmonic
    };
    const SpanCase cases[] = {
        {"WCDMA", "10000000.000000"},  {"EVDO", "2500000.000000"},
        {"CDMA2k", "2500000.000000"},  {"LTE1p4M", "2800000.000000"},
        {"LTE3M", "6000000.000000"},   {"LTE5M", "10000000.000000"},
        {"LTE10M", "20000000.000000"}, {"LTE15M", "30000000.000000"},
        {"LTE20M", "40000000.000000"}, {"NONEStd", "20000000.000000"},
        {"lte20m", "20000000.000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.standard);
        runtime->ClearCalls();
        block->MeasureHarmonics(1000.0, 2, c.standard.c_str(), "");
        EXPECT_EQ(Sent().at(1), "FREQ:CENT 2000.000000MHz;*WAI; :FREQ:SPAN " + c.span + "; *OPC?");
        EXPECT_EQ(Logged("3 Harmonics Measurement: Unknown standard! Assuming 10MHz signal "
                         "bandwidth!"),
                  c.span == "20000000.000000" && c.standard != "LTE10M");
    }
}

TEST_F(MeasurementTest, AnUnknownStandardIsReportedOncePerHarmonic)
{
    block->MeasureHarmonics(900.0, 4, "NONEStd", "");
    const auto texts = runtime->ConsoleTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "Harmonics Measurement: Unknown standard! Assuming 10MHz signal "
                         "bandwidth!"),
              3);
}

TEST_F(MeasurementTest, OrdersBelowTwoMeasureNothing)
{
    for (int order : {0, 1})
    {
        SCOPED_TRACE(order);
        runtime->ClearCalls();
        const auto reply = block->MeasureHarmonics(1000.0, order, "LTE10M", "DUT_OUT");
        EXPECT_DOUBLE_EQ(reply->GetHarmLevel(), -999.0);
        EXPECT_THAT(Dialogue(), IsEmpty());
        EXPECT_THAT(Results(), ElementsAre(StartsWith("0 Harmonics ms ")));
    }
}

TEST_F(MeasurementTest, AHarmonicWithoutNumberReadsZero)
{
    runtime->SetAnswer(kPeak, "n/a\n");
    EXPECT_DOUBLE_EQ(block->MeasureHarmonics(1000.0, 2, "LTE10M", "")->GetHarmLevel(), 0.0);
    EXPECT_THAT(Measured(kHarmonicResults), ElementsAre("1 Harm. 2 dBm 0"));
}

TEST_F(MeasurementTest, AFailedHarmonicsMeasurementStaysInTheHarmonicsChannel)
{
    runtime->SetStatus("VisaGetStatus", -1073807339);
    EXPECT_EQ(FailureOf([&] { block->MeasureHarmonics(1000.0, 2, "LTE10M", ""); }),
              "TMAnalyzer Measure Harmonics failed.");
    EXPECT_EQ(Sent().back(), kPeak);
    EXPECT_THAT(ResultsNamed("Harmonics"), IsEmpty());
    EXPECT_EQ(OpenTimers(), 0);
}

// Result #0 is 100 and #i is i otherwise, so every logged value shows which
// number it read and which correction it got.
std::string McacAnswer(int count = 26)
{
    std::string text = "100";
    for (int i = 1; i < count; ++i)
    {
        text += ',';
        text += std::to_string(i);
    }
    return text + "\n";
}

struct AclrCase
{
    std::string standard;
    std::string setup;
    Lines results;
};

const AclrCase kAclrCases[] = {
    {"WCDMA",
     ":POW:ACH:TXCH:COUN 2;:POW:ACH:ACP 4; :SWE:POIN 601",
     {"1 UTRA ACLR1_Low dBc 106", "1 UTRA ACLR1_Up dBc 107", "1 UTRA ACLR2_Low dBc 108",
      "1 UTRA ACLR2_Up dBc 109"}},
    {"EVDO",
     ":POW:ACH:TXCH:COUN 1;:POW:ACH:ACP 2; :SWE:POIN 601",
     {"1 UTRA ACLR1_Low dBc 1", "1 UTRA ACLR1_Up dBc 2", "1 UTRA ACLR2_Low dBc 3",
      "1 UTRA ACLR2_Up dBc 4"}},
    {"CDMA2k",
     ":POW:ACH:TXCH:COUN 1;:POW:ACH:ACP 2; :SWE:POIN 601",
     {"1 UTRA ACLR1_Low dBc 1", "1 UTRA ACLR1_Up dBc 2", "1 UTRA ACLR2_Low dBc 3",
      "1 UTRA ACLR2_Up dBc 4"}},
    {"LTE5M",
     ":POW:ACH:TXCH:COUN 4;:POW:ACH:ACP 5; :SWE:POIN 601",
     {"1 E-UTRA ACLR_Low dBc 111", "1 E-UTRA ACLR_Up dBc 112", "1 UTRA ACLR1_Low dBc 107",
      "1 UTRA ACLR1_Up dBc 108", "1 UTRA ACLR2_Low dBc 109", "1 UTRA ACLR2_Up dBc 110"}},
    {"LTE10M",
     ":POW:ACH:TXCH:COUN 4;:POW:ACH:ACP 8; :SWE:POIN 601",
     {"1 E-UTRA ACLR_Low dBc 116", "1 E-UTRA ACLR_Up dBc 117", "1 UTRA ACLR1_Low dBc 112",
      "1 UTRA ACLR1_Up dBc 113", "1 UTRA ACLR2_Low dBc 114", "1 UTRA ACLR2_Up dBc 115"}},
    {"LTE20M",
     ":POW:ACH:TXCH:COUN 5;:POW:ACH:ACP 10; :SWE:POIN 601",
     {"1 E-UTRA ACLR_Low dBc 120", "1 E-UTRA ACLR_Up dBc 121", "1 UTRA ACLR1_Low dBc 114",
      "1 UTRA ACLR1_Up dBc 115", "1 UTRA ACLR2_Low dBc 118", "1 UTRA ACLR2_Up dBc 119"}},
};

class SpectrumAclrTest : public MeasurementTest
{
protected:
    void SetUp() override
    {
        MeasurementTest::SetUp();
        runtime->SetAnswer(kMcac, McacAnswer());
    }

    ReplySpectrumACLRTypePtr Run(const std::string& standard, double sweepTimeMs = 4.0)
    {
        return block->SpectrumACLR(true, standard.c_str(), 1920.0, sweepTimeMs, "DUT_OUT");
    }
};

TEST_F(SpectrumAclrTest, EachStandardSetsUpItsChannelsAndLogsItsCorrectedRatios)
{
    for (const auto& c : kAclrCases)
    {
        SCOPED_TRACE(c.standard);
        runtime->ClearCalls();

        Run(c.standard);

        EXPECT_THAT(Sent(), ElementsAre("INST:SEL SAN; *OPC?", c.setup,
                                        ":FREQ:CENT 1920.000000 MHz;:SWE:TIME 4.000000 MS",
                                        "wait INIT:IMM 30000", kMcac, "INST:SEL Amplifier; *OPC?"));
        EXPECT_THAT(ResultsNamed("ACLR Source"), ElementsAre("1 ACLR Source  Spectrum"));
        EXPECT_THAT(Measured(kAclrResults), ElementsAreArray(c.results));
        EXPECT_THAT(ResultsNamed("Spectrum ACLR"), ElementsAre(StartsWith("0 Spectrum ACLR ms ")));
        EXPECT_EQ(OpenTimers(), 0);
    }
}

TEST_F(SpectrumAclrTest, StandardsWithoutLayoutSweepButLogNoRatio)
{
    for (const char* standard : {"LTE15M", "LTE1p4M", "NONEStd"})
    {
        SCOPED_TRACE(standard);
        runtime->ClearCalls();
        Run(standard);
        EXPECT_TRUE(Logged("2 LTE 1.4/3/15MHz not supported by Spectrum-ACLR. Use Q27-ACLR "
                           "instead."));
        EXPECT_THAT(Sent(), ElementsAre("INST:SEL SAN; *OPC?",
                                        ":FREQ:CENT 1920.000000 MHz;:SWE:TIME 4.000000 MS",
                                        "wait INIT:IMM 30000", kMcac, "INST:SEL Amplifier; *OPC?"));
        EXPECT_THAT(ResultsNamed("ACLR Source"), IsEmpty());
        EXPECT_THAT(Measured(kAclrResults), IsEmpty());
    }
}

TEST_F(SpectrumAclrTest, TheSweepTimeIsTheFactorTimesTheTimeOrAutomaticWhenNegative)
{
    struct SweepCase
    {
        double factor;
        double sweepTimeMs;
        std::string command;
    };
    const SweepCase cases[] = {
        {1.0, -1.0, ":FREQ:CENT 1920.000000 MHz;:SWE:TIME:AUTO ON"},
        {1.0, 0.0, ":FREQ:CENT 1920.000000 MHz;:SWE:TIME 0.000000 MS"},
        {2.5, 4.0, ":FREQ:CENT 1920.000000 MHz;:SWE:TIME 10.000000 MS"},
        {-1.0, 4.0, ":FREQ:CENT 1920.000000 MHz;:SWE:TIME:AUTO ON"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        runtime->DeviceParams().Set(kConn, "SweepTimeFactor", c.factor);
        runtime->ClearCalls();
        Run("LTE10M", c.sweepTimeMs);
        EXPECT_EQ(Sent().at(2), c.command);
    }
}

TEST_F(SpectrumAclrTest, AShortResultLogsTheMissingValuesAsNaN)
{
    runtime->SetAnswer(kMcac, "100,1,2,3,4,5,6,7,8\n");
    Run("WCDMA");
    EXPECT_THAT(Measured(kAclrResults),
                ElementsAre("1 UTRA ACLR1_Low dBc 106", "1 UTRA ACLR1_Up dBc 107",
                            "1 UTRA ACLR2_Low dBc nan", "1 UTRA ACLR2_Up dBc nan"));

    runtime->ClearCalls();
    runtime->SetAnswer(kMcac, "\n");
    Run("EVDO");
    EXPECT_THAT(Measured(kAclrResults),
                ElementsAre("1 UTRA ACLR1_Low dBc nan", "1 UTRA ACLR1_Up dBc nan",
                            "1 UTRA ACLR2_Low dBc nan", "1 UTRA ACLR2_Up dBc nan"));
}

TEST_F(SpectrumAclrTest, ApplicationAndSweepTroublesAreOnlyLogged)
{
    runtime->SetAnswer("INST:SEL SAN; *OPC?", "0\n");
    runtime->SetAnswer("INST:SEL Amplifier; *OPC?", "+2\n");
    runtime->QueueStatus("VisaWriteAndWaitTillDone", 1);

    Run("LTE10M");

    const std::string wrongApplication = "3 TMAnalyzer init. error - load Amplifier option";
    const auto console = Console();
    EXPECT_EQ(std::count(console.begin(), console.end(), wrongApplication), 2);
    EXPECT_TRUE(Logged("1 TMAnalyzer error - DPD SYNC failed! Check SYNC, MEAS and Trigger "
                       "settings."));
    EXPECT_THAT(Measured(kAclrResults), testing::SizeIs(6));
}

TEST_F(SpectrumAclrTest, ANonNumericApplicationAnswerEndsTheMeasurement)
{
    runtime->SetAnswer("INST:SEL SAN; *OPC?", "Default reply\n");
    EXPECT_EQ(FailureOf([&] { Run("LTE10M"); }), "invalid stoi argument");
    EXPECT_THAT(Sent(), ElementsAre("INST:SEL SAN; *OPC?"));
    EXPECT_EQ(OpenTimers(), 0);

    runtime->ClearCalls();
    runtime->SetAnswer("INST:SEL SAN; *OPC?", "1\n");
    runtime->SetAnswer("INST:SEL Amplifier; *OPC?", "99999999999\n");
    EXPECT_EQ(FailureOf([&] { Run("LTE10M"); }), "stoi argument out of range");
    EXPECT_THAT(ResultsNamed("Spectrum ACLR"), IsEmpty());
    EXPECT_EQ(OpenTimers(), 0);
}

TEST_F(SpectrumAclrTest, WithoutSpectrumAclrOnlyTheTimeIsLogged)
{
    block->SpectrumACLR(false, "LTE10M", 1920.0, 4.0, "DUT_OUT");
    EXPECT_THAT(Dialogue(), IsEmpty());
    EXPECT_THAT(Results(), ElementsAre(StartsWith("0 Spectrum ACLR ms ")));
}

TEST_F(AnalyzerBlockTest, SpectrumMeasurementsNeedTheWorker)
{
    const std::string noWorker =
        ", Worker is not initialized. Please add the 'Init' BlockFunction to your test procedure.";
    EXPECT_EQ(FailureOf([&] { block->MeasureHarmonics(1000.0, 3, "LTE10M", ""); }), noWorker);
    EXPECT_EQ(FailureOf([&] { block->SpectrumACLR(true, "LTE10M", 1920.0, 4.0, ""); }), noWorker);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
