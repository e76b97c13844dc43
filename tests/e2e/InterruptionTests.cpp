// Runs cut short from outside: the host or the runtime killed under a
// running step, and Ctrl-C (SIGINT) to the runtime, once and twice. Each waits until the long
// step has started (its progress line) before it strikes.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace E2E
{
namespace
{

class InterruptionTest : public ::testing::Test
{
protected:
    // Init, a result, a quick step, then `longStep` as step 4 and one more step.
    std::filesystem::path Procedure(const std::string& longStep,
                                    const std::string& simulatorArgs = "",
                                    const std::string& resource = "sim")
    {
        return workspace_.Write("long.yaml",
                                "blocks:\n  - name: Analyzer\n"
                                "paths:\n  P: { loss: 1.5 }\n" +
                                    (simulatorArgs.empty()
                                         ? std::string()
                                         : "simulator:\n  args: " + simulatorArgs + "\n") +
                                    "steps:\n"
                                    "  - Analyzer.Init: { VisaResource: " +
                                    resource +
                                    ", RefLevel: 10, RefLevelOffset: 0 }\n"
                                    "  - Analyzer.SetOutputLoss: { OutputPath: P }\n"
                                    "  - Analyzer.CheckOption\n"
                                    "  - " +
                                    longStep +
                                    "\n"
                                    "  - Analyzer.PrintIdentity\n");
    }

    // The steps the database holds, as "index outcome".
    Rows Steps() const
    {
        return ResultsDatabase(workspace_.Results() / "varnock.sqlite")
            .Query("SELECT step_index, outcome FROM steps ORDER BY step_index");
    }

    void ExpectEarlierResultsKept(const RunOutput& run) const
    {
        const auto csv = ReadCsv(run.RunFolder() / "results.csv");
        ASSERT_GE(csv.size(), 2u);
        EXPECT_EQ(csv[1].at(10), "-1.5000") << "the result of step 2 (the value column)";
        EXPECT_NE(ReadText(run.RunFolder() / "console.log").find("CheckOption passed"),
                  std::string::npos);
    }

    Workspace workspace_;
};

TEST_F(InterruptionTest, HostKilledMidStepFailsThatStepAndKeepsWhatCameBefore)
{
    RunnerProcess runner(workspace_, Procedure("Analyzer.SettlingTime: { SettlingTimeMs: 10000 }"));
    ASSERT_TRUE(runner.WaitForLine("step 4 of 5")) << runner.Finish().OutText();
    const auto hosts = runner.Children("VarnockBlockSurrogate");
    ASSERT_EQ(hosts.size(), 1u);
    ::kill(hosts.front(), SIGKILL);
    const auto run = runner.Finish();

    EXPECT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    const auto failed = db.Query("SELECT message FROM steps WHERE step_index = 4");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0][0].find("the host ended while Analyzer.SettlingTime was running"),
              std::string::npos)
        << failed[0][0];
    EXPECT_EQ(Steps(), (Rows{{"1", "passed"}, {"2", "passed"}, {"3", "passed"}, {"4", "failed"}}));
    EXPECT_EQ(db.Query("SELECT exit_status FROM runs"), (Rows{{"1"}}));
    ExpectEarlierResultsKept(run);
}

TEST_F(InterruptionTest, AKilledRuntimeLeavesEveryFinishedStepInItsJournalForTheNextWriter)
{
    RunnerProcess runner(workspace_, Procedure("Analyzer.SettlingTime: { SettlingTimeMs: 10000 }"));
    ASSERT_TRUE(runner.WaitForLine("step 4 of 5")) << runner.Finish().OutText();
    auto orphans = runner.Children("VarnockBlockSurrogate");
    for (const int pid : runner.Children("analyzer-sim"))
        orphans.push_back(pid);
    ::kill(runner.Pid(), SIGKILL);
    const auto run = runner.Finish();
    for (const int pid : orphans)
        ::kill(pid, SIGKILL);

    EXPECT_NE(run.status, 0);
    // The finished steps are in the run's journal; the database may hold some
    // of them already, never one twice.
    const auto journal = workspace_.Results() / "varnock-run-1.journal";
    EXPECT_TRUE(std::filesystem::exists(journal));
    const auto stored = Steps();
    EXPECT_LE(stored.size(), 3u);
    // A reader leaves them where they are and says what takes them in:
    // `db migrate --db`, after which every reader sees them.
    const auto database = (workspace_.Results() / "varnock.sqlite").string();
    const auto reader = RunCommand({"results", "--db", database, "--run", "1"});
    EXPECT_EQ(reader.status, 0) << reader.ErrText();
    EXPECT_NE(reader.ErrText().find("`varnock-run db migrate --db "), std::string::npos)
        << reader.ErrText();
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_EQ(RunCommand({"db", "migrate", "--db", database}).status, 0);
    const auto results = RunCommand({"results", "--db", database, "--run", "1"});
    EXPECT_EQ(results.status, 0) << results.ErrText();
    EXPECT_NE(results.OutText().find("Analyzer.CheckOption"), std::string::npos)
        << results.OutText();
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(Steps(), (Rows{{"1", "passed"}, {"2", "passed"}, {"3", "passed"}}));
    EXPECT_EQ(RunCommand({"db", "migrate", "--db", database}).status, 0);
    EXPECT_EQ(Steps(), (Rows{{"1", "passed"}, {"2", "passed"}, {"3", "passed"}}))
        << "taken in once";
    // The summary naming the run folder never came; the run's row names it.
    const auto folder =
        ResultsDatabase(workspace_.Results() / "varnock.sqlite").Query("SELECT folder FROM runs");
    ASSERT_EQ(folder.size(), 1u);
    const auto csv = ReadCsv(std::filesystem::path(folder[0][0]) / "results.csv");
    ASSERT_GE(csv.size(), 2u);
    EXPECT_EQ(csv[1].at(10), "-1.5000") << "the result of step 2 (the value column)";
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT count(*) FROM results WHERE number = -1.5"), (Rows{{"1"}}));
}

TEST_F(InterruptionTest, CtrlCWaitsForTheRunningBlockFunctionThenCatchesAndStops)
{
    RunnerProcess runner(workspace_, Procedure("Analyzer.SettlingTime: { SettlingTimeMs: 2000 }"));
    ASSERT_TRUE(runner.WaitForLine("step 4 of 5")) << runner.Finish().OutText();
    runner.Interrupt();
    const auto run = runner.Finish();

    EXPECT_EQ(run.status, 130) << run.OutText() << run.ErrText();
    EXPECT_NE(run.OutText().find("3 step(s) passed, 0 failed, run aborted"), std::string::npos)
        << run.OutText();
    EXPECT_NE(run.OutText().find("Catch done"), std::string::npos) << run.OutText();
    EXPECT_EQ(Steps(), (Rows{{"1", "passed"}, {"2", "passed"}, {"3", "passed"}, {"4", "aborted"}}));
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT exit_status, summary FROM runs"),
              (Rows{{"130", "3 step(s) passed, 0 failed, run aborted"}}));
    ExpectEarlierResultsKept(run);
}

// Over each transport of the simulated analyzer.
class AbortTransportTest : public InterruptionTest,
                           public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AbortTransportTest, CtrlCCutsAVisaWaitShort)
{
    // The identity query would take a minute to answer; the abort ends it at once
    // (the harness would end a run that waited for it as hung).
    RunnerProcess runner(workspace_, Procedure("Analyzer.PrintIdentity", "[--delay, \"*IDN?=60s\"]",
                                               std::string(GetParam()) + "/120000"));
    ASSERT_TRUE(runner.WaitForLine("VISA open")) << runner.Finish().OutText();
    runner.Interrupt();
    const auto run = runner.Finish();

    EXPECT_EQ(run.status, 130) << run.OutText() << run.ErrText();
    EXPECT_NE(run.OutText().find("VI_ERROR_TMO (0xBFFF0015): read aborted"), std::string::npos)
        << run.OutText();
    EXPECT_EQ(Steps(), (Rows{{"1", "aborted"}}));
}

INSTANTIATE_TEST_SUITE_P(Transports, AbortTransportTest, ::testing::Values("sim-raw", "sim-hislip"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

TEST_F(InterruptionTest, AfterCtrlCTheBlocksRemainingCallsFailQuietlyAndTheStepReadsAborted)
{
    // InitQ27's application change would take a minute; after the abort its
    // run goes on with some twenty calls, each failing at once.
    RunnerProcess runner(workspace_, Procedure("Analyzer.InitQ27", "[--delay, \"INST:SEL=60s\"]"));
    ASSERT_TRUE(runner.WaitForLine("Configuring the Analyzer")) << runner.Finish().OutText();
    runner.Interrupt();
    const auto run = runner.Finish();

    EXPECT_EQ(run.status, 130) << run.OutText() << run.ErrText();
    const std::string out = run.OutText();
    const auto abort = out.find("abort: waiting for the running block function");
    ASSERT_NE(abort, std::string::npos) << out;
    std::size_t visaWarnings = 0;
    for (auto at = out.find("WARN  [visa]", abort); at != std::string::npos;
         at = out.find("WARN  [visa]", at + 1))
        ++visaWarnings;
    EXPECT_EQ(visaWarnings, 1u) << out;
    EXPECT_EQ(out.find("Close failed."), std::string::npos) << out;
    EXPECT_NE(out.find("Catch: B_DeviceTMAnalyzer Block Closed"), std::string::npos) << out;
    EXPECT_EQ(Steps(), (Rows{{"1", "passed"}, {"2", "passed"}, {"3", "passed"}, {"4", "aborted"}}));
    const auto message = ResultsDatabase(workspace_.Results() / "varnock.sqlite")
                             .Query("SELECT message FROM steps WHERE step_index = 4");
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0][0].rfind("aborted (Ctrl-C)", 0), 0u) << message[0][0];
}

TEST_F(InterruptionTest, SecondCtrlCKillsTheHost)
{
    RunnerProcess runner(workspace_, Procedure("Analyzer.SettlingTime: { SettlingTimeMs: 10000 }"));
    ASSERT_TRUE(runner.WaitForLine("step 4 of 5")) << runner.Finish().OutText();
    runner.Interrupt();
    ASSERT_TRUE(runner.WaitForLine("Ctrl-C again kills the host")) << runner.Finish().OutText();
    runner.Interrupt();
    const auto run = runner.Finish();

    EXPECT_EQ(run.status, 130) << run.OutText() << run.ErrText();
    EXPECT_NE(run.OutText().find("abort: killing the host"), std::string::npos) << run.OutText();
    const auto message = ResultsDatabase(workspace_.Results() / "varnock.sqlite")
                             .Query("SELECT message FROM steps WHERE step_index = 4");
    ASSERT_EQ(message.size(), 1u);
    EXPECT_NE(message[0][0].find("the host ended"), std::string::npos) << message[0][0];
    EXPECT_EQ(Steps(), (Rows{{"1", "passed"}, {"2", "passed"}, {"3", "passed"}, {"4", "aborted"}}));
    ExpectEarlierResultsKept(run);
}

} // namespace
} // namespace E2E
