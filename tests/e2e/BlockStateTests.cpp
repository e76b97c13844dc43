// The block's picture of the analyzer against analyzer-sim: settings sent
// again after InitQ27's preset and its default ACLR set-up, an electronic
// attenuation recorded only when sent, a transfer folder compared as a whole
// path, and InitQ27's load failures in the failure that reaches the procedure.
// Each reads the analyzer's own state back with SCPIQuery.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace E2E
{
namespace
{

namespace fs = std::filesystem;

class BlockStateTest : public ::testing::Test
{
protected:
    // The replies of the run's SCPIQuery steps, in order.
    std::vector<std::string> QueryReplies() const
    {
        const auto rows = ResultsDatabase(workspace_.Results() / "varnock.sqlite")
                              .Query("SELECT reply FROM steps WHERE function = 'SCPIQuery' "
                                     "ORDER BY step_index");
        std::vector<std::string> replies;
        for (const auto& row : rows)
            replies.push_back(row.at(0));
        return replies;
    }

    Workspace workspace_;
};

// Preamp "On" and the LTE10M channel set-up, each before and after InitQ27.
TEST_F(BlockStateTest, InitQ27LeavesNoSettingBelievedThatThePresetUndid)
{
    const auto procedure = workspace_.Write("preset.yaml", R"(procedure: preset
blocks:
  - name: Analyzer
simulator:
  family: ZR9
  options: [Q27, H32, H31]
generator:
  TMGeneratorPow: 6.5
  TMGeneratorPep: 14.5
  WvName: multistd_2
  WvSegName: LTE_FDD_10M50RB
  SigGenArbEnabled: true
paths:
  DUT_OUT: { loss: 3.5 }
steps:
  - Analyzer.Init: { VisaResource: sim, ForceScpi: false, PreamplifierAvailable: true, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.AmplitudeSettings: { Preamp: "On" }
  - Analyzer.SCPIQuery: { ScpiCmd: "INP:GAIN:STAT?" }
  - Analyzer.Q27Settings: { OutputPath: DUT_OUT, TxStandard: LTE10M, Waveform: "multistd_2/LTE_FDD_10M50RB" }
  - Analyzer.SCPIQuery: { ScpiCmd: "POW:ACH:ACP?;:POW:ACH:SPAC:ALT1?" }
  - Analyzer.InitQ27
  - Analyzer.SCPIQuery: { ScpiCmd: "INP:GAIN:STAT?;:POW:ACH:ACP?;:POW:ACH:SPAC:ALT1?" }
  - Analyzer.AmplitudeSettings: { Preamp: "On" }
  - Analyzer.Q27Settings: { OutputPath: DUT_OUT, TxStandard: LTE10M, Waveform: "multistd_2/LTE_FDD_10M50RB" }
  - Analyzer.SCPIQuery: { ScpiCmd: "INP:GAIN:STAT?;:POW:ACH:ACP?;:POW:ACH:SPAC:ALT1?" }
)");
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    // Preamplifier on, three pairs, 7.5 MHz to the first alternate channel;
    // the preset and the default set-up undo both; the same calls again set
    // them again.
    EXPECT_EQ(QueryReplies(), (std::vector<std::string>{
                                  R"({"ReplyMessage": "1\n"})",
                                  R"({"ReplyMessage": "3;7500000\n"})",
                                  R"({"ReplyMessage": "0;2;10000000\n"})",
                                  R"({"ReplyMessage": "1;3;7500000\n"})",
                              }));
}

TEST_F(BlockStateTest, AnAttenuationGivenUnderAutomaticAttenuationIsSentWhenManual)
{
    const auto procedure = workspace_.Write("attenuation.yaml", R"(procedure: attenuation
blocks:
  - name: Analyzer
simulator:
  options: [H32]
steps:
  - Analyzer.Init: { VisaResource: sim, ForceScpi: false, ElectricalStepAttenuatorAvailable: true, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.AmplitudeSettings: { AttModeAuto: true, ElecAtt: SetValue, ElecAttVal: 7 }
  - Analyzer.AmplitudeSettings: { AttModeAuto: false, ElecAtt: SetValue, ElecAttVal: 7 }
  - Analyzer.SCPIQuery: { ScpiCmd: "INP:EATT?" }
  - Analyzer.CheckErrors
)");
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    EXPECT_EQ(QueryReplies(), (std::vector<std::string>{R"({"ReplyMessage": "7\n"})"}));
    EXPECT_NE(run.OutText().find("CheckErrors passed: ReplyMessage = 0,\"No error\""),
              std::string::npos)
        << run.OutText();
}

// "C:\T_M\Instr\use" is a prefix of the current folder "C:\T_M\Instr\user".
TEST_F(BlockStateTest, AFolderThatIsAPrefixOfTheCurrentOneIsMadeAndTheFileArrives)
{
    const std::string bytes = "f,p\n1920,-10.5\n";
    workspace_.Write("data/levels.csv", bytes);
    const auto procedure = workspace_.Write(
        "transfer.yaml",
        R"(procedure: transfer
blocks:
  - name: Analyzer
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.TransferFile: { inputPath: ")" +
            (workspace_.Root() / "data").string() +
            R"(", inputName: levels.csv, outputPath: "C:\\T_M\\Instr\\use", outputName: "" }
)");
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const fs::path stored =
        run.RunFolder() / "analyzer-storage" / "C" / "T_M" / "Instr" / "use" / "levels.csv";
    std::ifstream in(stored, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              bytes)
        << stored;
}

TEST_F(BlockStateTest, InitQ27sLoadFailuresReachTheProcedureInItsFailure)
{
    // Every application change outlasts its 4000 ms wait.
    const auto procedure = workspace_.Write("initq27.yaml", R"(procedure: initq27
blocks:
  - name: Analyzer
simulator:
  options: [Q27]
  args: [--delay, "INST:SEL=4500ms"]
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.InitQ27
)");
    const auto run = RunToEnd(workspace_, procedure);
    EXPECT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    const auto message = ResultsDatabase(workspace_.Results() / "varnock.sqlite")
                             .Query("SELECT outcome, message FROM steps WHERE step_index = 2");
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0][0], "failed");
    EXPECT_EQ(message[0][1].rfind("TMAnalyzer set Q27 Acq Mode failed. Analyzer Init_Q27: Error - "
                                  "Load OptionsAnalyzer Init_Q27. Error - Load Amplifier Option",
                                  0),
              0u)
        << message[0][1];
}

} // namespace
} // namespace E2E
