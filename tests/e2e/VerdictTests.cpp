// Verdicts of whole runs that the steps' own outcomes do not give: an
// expectation on a reply, a block error under block-errors: fail, a
// generator sweep from a loop variable, and the plan of a long procedure.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace E2E
{
namespace
{

class VerdictTest : public ::testing::Test
{
protected:
    Workspace workspace_;
};

// The summary line below "verdict: ..." that begins with `start`, or "".
std::string SummaryLine(const RunOutput& run, const std::string& start)
{
    const auto verdict =
        std::find_if(run.out.begin(), run.out.end(),
                     [](const std::string& l) { return l.rfind("verdict:", 0) == 0; });
    for (auto it = verdict; it != run.out.end(); ++it)
        if (it->rfind(start, 0) == 0)
            return *it;
    return "";
}

TEST_F(VerdictTest, AnExpectationOnCheckErrorsFailsAHealthCheckWithAnAnalyzerError)
{
    const auto procedure = workspace_.Write("health.yaml", R"(blocks:
  - name: Analyzer
simulator:
  args: [--error, "INP:ATT=-222,forced"]
limits:
  - { reply: ReplyMessage, step: errors, matches: '0,"No error"\s*' }
steps:
  - Analyzer.Init: { VisaResource: sim }
  - Analyzer.AmplitudeSettings: { MechAtt: true, MechAttVal: 10 }
  - Analyzer.CheckErrors:
    label: errors
)");
    const auto run = RunToEnd(workspace_, procedure);
    EXPECT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    EXPECT_NE(std::find(run.out.begin(), run.out.end(), "verdict: FAIL"), run.out.end())
        << run.OutText();
    // The analyzer's error, as the block's CheckErrors tells it.
    const auto line = SummaryLine(run, "  FAIL  reply ReplyMessage = ErrorsCount: 1, ");
    EXPECT_NE(line.find("expected matches /0,\"No error\"\\s*/"), std::string::npos)
        << run.OutText();
    EXPECT_NE(line.find("(Analyzer.CheckErrors, test step 3 errors)"), std::string::npos) << line;
    const auto report = ReadText(run.RunFolder() / "report.html");
    EXPECT_EQ(report.find("Nothing failed."), std::string::npos);
    EXPECT_NE(report.find("reply ReplyMessage = ErrorsCount: 1"), std::string::npos) << report;
    EXPECT_NE(report.find("; the reply: {&quot;ReplyMessage&quot;: &quot;ErrorsCount: 1"),
              std::string::npos)
        << "the whole reply beside the failed expectation";
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT reply FROM steps WHERE function = 'AmplitudeSettings'"),
              (Rows{{"{\"ReplyMessage\": \"-222,\\\"Data out of range;forced\\\"\\n\"}"}}))
        << "the analyzer's error in the reply of the step that caused it";
    EXPECT_NE(report.find("does not match /0,&quot;No error&quot;"), std::string::npos);
}

TEST_F(VerdictTest, BlockErrorsFailAStepOnlyWhenAskedTo)
{
    const auto missing = (workspace_.Root() / "no-such-folder").string();
    const auto procedure = workspace_.Write("files.yaml", R"(blocks:
  - name: Analyzer
block-errors: fail
steps:
  - Analyzer.Init: { VisaResource: sim }
  - Analyzer.TransferFile:
      { inputPath: ")" + missing + R"(", inputName: data.csv, outputPath: "C:\\T_M\\e2e" }
  - Analyzer.CheckOption
)");
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* verdict; // of the TransferFile step
    } cases[] = {
        {"block-errors: fail", {}, 1, "fail"},
        {"--block-errors log over it", {"--block-errors", "log"}, 0, "pass"},
    };
    for (const auto& c : cases)
    {
        const auto run = RunToEnd(workspace_, procedure, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.OutText() << run.ErrText();
        const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
        const auto step = db.Query("SELECT outcome, verdict, message FROM steps WHERE "
                                   "function = 'TransferFile' ORDER BY id DESC LIMIT 1");
        ASSERT_EQ(step.size(), 1u) << c.what;
        EXPECT_EQ(step[0][0], "passed") << c.what << ": the step completes";
        EXPECT_EQ(step[0][1], c.verdict) << c.what;
        const auto summary = SummaryLine(run, "  FAIL  Analyzer.TransferFile, test step 2: ");
        if (c.status == 1)
        {
            EXPECT_EQ(step[0][2].rfind("File can not be opened. (", 0), 0u) << step[0][2];
            EXPECT_NE(summary.find("File can not be opened. ("), std::string::npos)
                << run.OutText();
        }
        else
            EXPECT_EQ(summary, "") << c.what;
        EXPECT_NE(run.OutText().find("3 step(s) passed, 0 failed"), std::string::npos)
            << c.what << ": the run goes on";
    }
}

TEST_F(VerdictTest, AGeneratorSweepTakesItsLevelsFromTheLoop)
{
    const auto procedure = workspace_.Write("drive.yaml", R"(blocks:
  - name: Analyzer
generator:
  WvName: multistd_2
  WvSegName: LTE_FDD_10M50RB
  SigGenArbEnabled: true
paths:
  DUT_OUT: { loss: 3.5 }
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.InitQ27
  - Analyzer.Q27Settings: { OutputPath: DUT_OUT, TxStandard: LTE10M, Waveform: "multistd_2/LTE_FDD_10M50RB" }
  - loop: { Drive: [2.5, 6.5] }
    steps:
      - generator: { TMGeneratorPow: "${Drive}", TMGeneratorPep: 14.5 }
      - Analyzer.ExecuteQ27NoUpdate: { Frequency: 1950, OutputPath: DUT_OUT }
      - Analyzer.ReadPxdB
)");
    const auto plan = RunCommand({"plan", procedure.string()});
    EXPECT_EQ(plan.status, 0) << plan.ErrText();
    EXPECT_NE(plan.OutText().find("  generator: TMGeneratorPep=14.5, TMGeneratorPow=6.5\n"),
              std::string::npos)
        << plan.OutText();
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT loop_values, count(*) FROM results WHERE name = 'ACLR1_Low' "
                       "GROUP BY loop_values ORDER BY loop_values"),
              (Rows{{"Drive=2.5", "1"}, {"Drive=6.5", "1"}}));
}

TEST_F(VerdictTest, ThePlanFoldsALongLoopAndNamesStepsByTestStepId)
{
    const auto procedure = workspace_.Write("long.yaml", R"(blocks:
  - { name: Analyzer, emulation: true }
paths:
  P: { loss: 1 }
steps:
  - Analyzer.Init
  - repeat: 1000
    steps:
      - loop: { Frequency: [1000, 1100, 1200, 1300, 1400] }
        steps:
          - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: "${Frequency}" }
            label: loss
          - Analyzer.CheckOption
)");
    const auto plan = RunCommand({"plan", procedure.string(), "--repeat", "200"});
    ASSERT_EQ(plan.status, 0) << plan.ErrText();
    const std::vector<std::string> expected = {
        procedure.string() + ": 2000200 step(s)",
        "repetition 1 of 200",
        "  Analyzer.Init, test step 1, repetition 1: ForceScpi=true",
        "  repeat 1 of 1000",
        "    loop 1 of 5: Frequency=1000",
        "      Analyzer.SetOutputLoss (Frequency=1000), test step 2 loss, loop 1, repetition 1: "
        "OutputPath=P, Frequency=1000",
        "      Analyzer.CheckOption (Frequency=1000), test step 3, loop 1, repetition 1: "
        "OptionName=",
        "    ... iterations 2 to 4 of 5 not shown (6 step(s))",
        "    loop 5 of 5: Frequency=1400",
    };
    ASSERT_GE(plan.out.size(), expected.size()) << plan.OutText();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(plan.out[i].rfind(expected[i], 0), 0u) << plan.out[i];
    EXPECT_NE(std::find(plan.out.begin(), plan.out.end(),
                        "  ... repeats 2 to 999 of 1000 not shown (9980 step(s))"),
              plan.out.end());
    EXPECT_NE(std::find(plan.out.begin(), plan.out.end(),
                        "... repetitions 2 to 199 of 200 not shown (1980198 step(s))"),
              plan.out.end())
        << plan.OutText();
    EXPECT_LT(plan.out.size(), 60u) << "folded, whatever the counts";
}

} // namespace
} // namespace E2E
