// Init: the command sequences of its cases, emulation mode and its failures.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::vector<std::string> kInitAfterIdentity = {
    "query *OPC?",
    "query *IDN?",
    "write SYST:DISP:UPD ON",
    "wait INST:SEL SAN 2000",
    "write INP:ATT 10",
    "option H32",
    "option H31",
    "query DISP:TRAC:Y:RLEV:OFFS 23.500000dB ;*OPC?",
    "write DISP:TRAC:Y:RLEV 29.500000",
    "query DISP:TRAC:Y:RLEV?",
    "query ROSC:SOUR E10; *OPC?",
};

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(AnalyzerBlockTest, InitOpensIdentifiesAndSetsTheBasicState)
{
    auto reply = RunInit();

    EXPECT_EQ(reply->GetReplyMessage(), "Init Okay");
    EXPECT_THAT(Dialogue(),
                ElementsAreArray(Joined({"open TCPIP::192.168.10.20::hislip0 2000", "status",
                                         "write *IDN?", "read 1024", "write *OPT?", "read -1"},
                                        kInitAfterIdentity)));
    EXPECT_EQ(runtime->GetFirmwareVersion(), kIdentity);
    EXPECT_THAT(runtime->ExecutionTexts(), ElementsAre("H32,H31,Q27\n"));
    EXPECT_TRUE(Logged("3 Analyzer Open"));
    EXPECT_TRUE(Logged(std::string("3 PrintIdentity: ") + kIdentity));
    EXPECT_THAT(Console(), ::testing::Contains(HasSubstr(std::string("3 TMAnalyzer FW: ") +
                                                         kIdentity + " Init Time: ")));

    auto& params = runtime->DeviceParams();
    EXPECT_EQ(params.GetText(kConn, "AnalyzerType"), "ZR9");
    EXPECT_FALSE(params.IsDirty(kConn, "AnalyzerType"));
    EXPECT_EQ(params.GetText(kConn, "SigGenIpAddress"), "192.168.10.30");
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "CurrentOutputLoss"), 23.5);
    EXPECT_FALSE(params.IsDirty(kConn, "CurrentOutputLoss"));
    EXPECT_FALSE(params.GetBool(kConn, "ElecAttAvail"));
    EXPECT_FALSE(params.GetBool(kConn, "PreampAvail"));
    ASSERT_NE(block->GetWorker(), nullptr);
    EXPECT_EQ(block->GetWorker()->GetConnId(), kConn);
}

TEST_F(AnalyzerBlockTest, InitHandsForceScpiToTheRuntime)
{
    InitArguments arguments;
    arguments.forceScpi = false;
    RunInit(arguments);
    ASSERT_EQ(runtime->CountOf("SetForceCommand"), 1u);
    EXPECT_EQ(runtime->CallsNamed("SetForceCommand").front().args.front(), "false");
}

TEST_F(AnalyzerBlockTest, InitInEmulationModeAnswersFromTheDefaultReplies)
{
    MakeBlock(true);
    runtime->SetGlobalScpiDebugLevel(1);
    runtime->ClearCalls();

    auto reply = RunInit();

    EXPECT_EQ(reply->GetReplyMessage(), "Init Okay");
    // Only the open reaches the runtime's VISA layer.
    EXPECT_THAT(Dialogue(), ElementsAre("open TCPIP::192.168.10.20::hislip0 2000"));
    EXPECT_THAT(
        runtime->ExecutionTexts(),
        ElementsAre(
            "Emulation mode write: *IDN?", "Emulation mode read: Default reply",
            "Emulation mode write: *OPT?", "Emulation mode read: Default reply", "Default reply",
            "Emulation mode write: *OPC?", "Emulation mode read: Default reply",
            "Emulation mode write: *IDN?", "Emulation mode read: ZR9",
            "Emulation mode write: SYST:DISP:UPD ON", "Emulation mode write: INST:SEL SAN",
            "Emulation mode write: INP:ATT 10",
            "Emulation mode write: DISP:TRAC:Y:RLEV:OFFS 23.500000dB ;*OPC?",
            "Emulation mode read: Default reply",
            "Emulation mode write: DISP:TRAC:Y:RLEV 29.500000",
            "Emulation mode write: DISP:TRAC:Y:RLEV?", "Emulation mode read: 29.500000000000000",
            "Emulation mode write: ROSC:SOUR E10; *OPC?", "Emulation mode read: Default reply"));
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "AnalyzerType"), "ZR9");
    EXPECT_FALSE(Logged("1 ERROR: TMAnalyzer Init: Set Ref Level failed"));
}

TEST_F(AnalyzerBlockTest, InitInEmulationModeFlagsAReferenceLevelOtherThanTheEmulatedOne)
{
    MakeBlock(true);
    InitArguments arguments;
    arguments.refLevel = 30.0;
    EXPECT_EQ(RunInit(arguments)->GetReplyMessage(), "Init Okay");
    EXPECT_TRUE(Logged("2 WARNING: TMAnalyzer Init: RefLevel not independently adjustable"));
    EXPECT_TRUE(Logged("1 ERROR: TMAnalyzer Init: Set Ref Level failed"));
}

TEST_F(AnalyzerBlockTest, InitFailsWhenTheResourceIsNotFound)
{
    runtime->SetStatus("VisaOpenConn", static_cast<int>(0xBFFF0011u));

    EXPECT_EQ(FailureOf([&] { RunInit(); }),
              "VISA device TMAnalyzer not found. TMAnalyzer Init with Resource "
              "TCPIP::192.168.10.20::hislip0 failed!");
    EXPECT_THAT(Dialogue(),
                ElementsAre("open TCPIP::192.168.10.20::hislip0 2000", "status", "status"));
    // The worker made for this Init stays.
    EXPECT_NE(block->GetWorker(), nullptr);
}

TEST_F(AnalyzerBlockTest, InitGoesOnWithoutIdentityAfterAnotherOpenFailure)
{
    runtime->SetStatus("VisaOpenConn", static_cast<int>(0xBFFF0015u)); // timeout

    EXPECT_EQ(RunInit()->GetReplyMessage(), "");
    EXPECT_THAT(Dialogue(), ElementsAreArray(Joined(
                                {"open TCPIP::192.168.10.20::hislip0 2000", "status", "status"},
                                kInitAfterIdentity)));
    EXPECT_LT(block->GetWorker()->GetStatus(), 0);
}

TEST_F(AnalyzerBlockTest, InitRefusesAnUnknownAnalyzerFamily)
{
    runtime->SetAnswer("*IDN?", "Tollmark,XR1,100,1.0\n");

    EXPECT_EQ(FailureOf([&] { RunInit(); }), "Analyzer Type not known!");
    const auto dialogue = Dialogue();
    ASSERT_FALSE(dialogue.empty());
    EXPECT_EQ(dialogue.back(), "query *IDN?");
}

TEST_F(AnalyzerBlockTest, InitTakesTheFirstFamilyInOrderZr4Zr9Zr6)
{
    runtime->SetAnswer("*IDN?", "Tollmark,ZR9 ZR4,100,1.40\n");
    RunInit();
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "AnalyzerType"), "ZR4");

    runtime->SetAnswer("*IDN?", "Tollmark,ZR6,100,1.0\n");
    RunInit();
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn + 1, "AnalyzerType"), "ZR6");
}

struct RefLevelCase
{
    double refLevel;
    const char* readBack;
    bool mismatch;
};

class InitRefLevel : public AnalyzerBlockTest, public ::testing::WithParamInterface<RefLevelCase>
{
};

TEST_P(InitRefLevel, ComparesInTruncatedTenths)
{
    runtime->SetAnswer("DISP:TRAC:Y:RLEV?", GetParam().readBack);
    InitArguments arguments;
    arguments.refLevel = GetParam().refLevel;

    EXPECT_EQ(RunInit(arguments)->GetReplyMessage(), "Init Okay");
    EXPECT_EQ(Logged("2 WARNING: TMAnalyzer Init: RefLevel not independently adjustable"),
              GetParam().mismatch);
    EXPECT_EQ(Logged("1 ERROR: TMAnalyzer Init: Set Ref Level failed"), GetParam().mismatch);
}

INSTANTIATE_TEST_SUITE_P(
    ReadBacks, InitRefLevel,
    ::testing::Values(RefLevelCase{29.5, "29.5\n", false}, RefLevelCase{29.55, "29.5\n", false},
                      RefLevelCase{-10.05, "-10.0\n", false}, RefLevelCase{30.0, "29.5\n", true},
                      RefLevelCase{29.5, " 29.4\n", true},
                      // Beyond the int range: a mismatch, not a crash.
                      RefLevelCase{29.5, "1e300\n", true}, RefLevelCase{29.5, "nan\n", true}));

TEST_F(AnalyzerBlockTest, InitFailsWithTheConversionErrorOfAReadBackThatIsNoNumber)
{
    runtime->SetAnswer("DISP:TRAC:Y:RLEV?", "dBm\n");
    EXPECT_EQ(FailureOf([&] { RunInit(); }), "invalid stod argument");
    runtime->SetAnswer("DISP:TRAC:Y:RLEV?", "1e999\n");
    EXPECT_EQ(FailureOf([&] { RunInit(); }), "stod argument out of range");
    // Nothing after the read-back was sent.
    EXPECT_EQ(Dialogue().back(), "query DISP:TRAC:Y:RLEV?");
}

TEST_F(AnalyzerBlockTest, InitReportsAnInvalidReferenceOscillatorAndSendsNone)
{
    InitArguments arguments;
    arguments.refOsc = "EXT";
    EXPECT_EQ(RunInit(arguments)->GetReplyMessage(), "Init Okay");
    EXPECT_TRUE(Logged("1 ERROR: TMAnalyzer Init: No valid Ref-Oscillator Mode!"));
    EXPECT_EQ(Dialogue().back(), "query DISP:TRAC:Y:RLEV?");

    runtime->ClearCalls();
    arguments.refOsc = "INT";
    RunInit(arguments);
    EXPECT_EQ(Dialogue().back(), "query ROSC:SOUR INT; *OPC?");
}

TEST_F(AnalyzerBlockTest, InitRecordsTheAttenuatorAndPreamplifierOnlyWhenPresentAndWanted)
{
    InitArguments wanted;
    wanted.elecAtt = true;
    wanted.preamp = true;
    RunInit(wanted); // options H32 and H31 missing: nothing raised, nothing recorded
    EXPECT_FALSE(runtime->DeviceParams().GetBool(kConn, "ElecAttAvail"));
    EXPECT_FALSE(runtime->DeviceParams().GetBool(kConn, "PreampAvail"));

    runtime->AddOption("H32");
    runtime->AddOption("H31");
    RunInit(wanted);
    const int conn = block->VisaStdGetConnId();
    EXPECT_TRUE(runtime->DeviceParams().GetBool(conn, "ElecAttAvail"));
    EXPECT_FALSE(runtime->DeviceParams().IsDirty(conn, "ElecAttAvail"));
    EXPECT_TRUE(runtime->DeviceParams().GetBool(conn, "PreampAvail"));
    EXPECT_TRUE(block->GetWorker()->GetElecAttAvailable());
}

TEST_F(AnalyzerBlockTest, InitWithTheDisplayOffSendsOff)
{
    InitArguments arguments;
    arguments.displayUpdate = false;
    RunInit(arguments);
    EXPECT_THAT(Dialogue(), ::testing::Contains("write SYST:DISP:UPD OFF"));
    EXPECT_THAT(Dialogue(), ::testing::Not(::testing::Contains("write SYST:DISP:UPD ON")));
}

TEST_F(AnalyzerBlockTest, ASecondInitClosesTheConnectionOfTheWorkerItReplaces)
{
    RunInit();
    runtime->ClearCalls();

    RunInit();

    const auto dialogue = Dialogue();
    ASSERT_GE(dialogue.size(), 2u);
    EXPECT_EQ(dialogue[0], "close");
    EXPECT_EQ(dialogue[1], "open TCPIP::192.168.10.20::hislip0 2000");
    EXPECT_EQ(runtime->CountOf("SnpDeleteSnpReader"), 1u);
    EXPECT_NE(block->GetWorker(), nullptr);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
