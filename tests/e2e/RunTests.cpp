// Whole runs that end by themselves: the demo, a frequency sweep, emulation
// without an instrument, an instrument that never answers, and a run's
// simulator that serves no other user.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace E2E
{
namespace
{

// The columns of results.csv that the tests look at, by name.
std::map<std::string, std::string> CsvRow(const Rows& csv, std::size_t index)
{
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < csv.front().size(); ++i)
        row[csv.front()[i]] = csv.at(index).at(i);
    return row;
}

class RunTest : public ::testing::Test
{
protected:
    Workspace workspace_;
};

TEST_F(RunTest, DemoPassesAndFillsTheRunFolderAndTheDatabase)
{
    const auto run =
        RunToEnd(workspace_, std::filesystem::path(VARNOCK_EXAMPLES_DIR) / "demo.yaml");
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    EXPECT_NE(run.OutText().find("73 step(s) passed, 0 failed"), std::string::npos)
        << run.OutText();
    const ResultsDatabase judged(workspace_.Results() / "varnock.sqlite");
    // The demo's limits: ACLR and EVM after DPD at three frequencies, and two error-queue checks.
    EXPECT_EQ(judged.Query("SELECT s.label, r.name, count(*), min(r.verdict), max(r.verdict) "
                           "FROM results r JOIN steps s ON r.step_id = s.id WHERE r.verdict != '' "
                           "GROUP BY s.label, r.name ORDER BY s.label, r.name"),
              (Rows{{"after_dpd", "ACLR1_Low", "3", "pass", "pass"},
                    {"after_dpd", "ACLR1_Up", "3", "pass", "pass"},
                    {"errors_after_setup", "ReplyMessage", "1", "pass", "pass"},
                    {"errors_at_end", "ReplyMessage", "1", "pass", "pass"},
                    {"evm_after_dpd", "EVM", "3", "pass", "pass"}}));

    const auto folder = run.RunFolder();
    ASSERT_FALSE(folder.empty()) << run.OutText();
    EXPECT_EQ(folder.parent_path(), workspace_.Results());
    EXPECT_EQ(folder.filename().string().rfind("PA_demo-", 0), 0u) << folder;
    for (const char* file : {"console.log", "execution.log", "results.csv", "traces"})
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
    const auto console = ReadText(folder / "console.log");
    EXPECT_NE(console.find("CheckBlock passed"), std::string::npos) << console;
    EXPECT_NE(console.find("simulated analyzer listening raw="), std::string::npos) << console;
    // For the report: the identity and options the block read, and the software versions.
    const auto instruments = ReadText(folder / "instruments.json");
    for (const char* part : {"\"block\": \"Analyzer\"", "\"identity\": \"Tollmark,ZR9",
                             "\"options\": \"Q27,Q63,Q59,Q58,H32,H31\""})
        EXPECT_NE(instruments.find(part), std::string::npos) << part << "\n" << instruments;
    EXPECT_NE(ReadText(folder / "setup.json").find("\"name\": \"CABLE_A\", \"kind\": \"table\""),
              std::string::npos);
    const auto versions = judged.Query("SELECT versions FROM runs");
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0][0].rfind("varnock-run ", 0), 0u) << versions[0][0];
    for (const char* part : {", B_DeviceTMAnalyzer ", ", analyzer-sim "})
        EXPECT_NE(versions[0][0].find(part), std::string::npos) << versions[0][0];

    // Three paths at three frequencies: a fixed loss, a table, a Touchstone file.
    // (The compression points are results only where the measured trace
    // reaches them: P1dB and P2dB of the bare amplifier at each frequency; the
    // linearised one stays linear up to its peaks. The simulator's seed is
    // fixed, so the count repeats.)
    const auto csv = ReadCsv(folder / "results.csv");
    ASSERT_EQ(csv.size(), 1u + 125u) << ReadText(folder / "results.csv");
    std::vector<std::string> losses;
    for (std::size_t i = 1; i < csv.size(); ++i)
        if (const auto row = CsvRow(csv, i);
            row.at("name") == "Output Loss" && row.at("result_tag").rfind("SetOutputLoss#", 0) == 0)
            losses.push_back(row.at("value"));
    const std::vector<std::string> expected = {"-3.5000", "-1.5200", "-0.4379",
                                               "-3.5000", "-1.5500", "-0.4424",
                                               "-3.5000", "-1.5800", "-0.4470"};
    EXPECT_EQ(losses, expected);

    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT procedure, folder, exit_status, finished IS NOT NULL FROM runs"),
              (Rows{std::vector<std::string>{"PA demo", folder.string(), "0", "1"}}));
    EXPECT_EQ(db.Query("SELECT count(*), sum(outcome = 'passed') FROM steps"),
              (Rows{{"73", "73"}}));
    EXPECT_EQ(db.Query("SELECT description FROM steps WHERE step_index IN (1, 69, 73) "
                       "ORDER BY step_index"),
              (Rows{{"Analyzer.Init"}, {"Analyzer.SettlingTime"}, {"Analyzer.Open"}}));
    EXPECT_EQ(db.Query("SELECT count(*) FROM results WHERE name = 'Output Loss' AND result_tag "
                       "LIKE 'SetOutputLoss#%'"),
              (Rows{{"9"}}));
    EXPECT_EQ(db.Query("SELECT value FROM results WHERE name = 'Frequency Span'"),
              (Rows{{"200000.000"}}));
    // The general functions: results so far to the analyzer, the command file to its host.
    EXPECT_TRUE(std::filesystem::exists(folder / "analyzer-storage" / "C" / "T_M" / "Instr" /
                                        "user" / "demo_results.csv"));
    EXPECT_TRUE(std::filesystem::exists(folder / "remote" / "127.0.0.1" / "Analyzer_rcopy.cmd"));
    // The amplifier measurement: both traces; the DPD loop is DpdTests' subject.
    EXPECT_TRUE(std::filesystem::exists(folder / "traces" / "AM_xM.csv"));
}

TEST_F(RunTest, CheckOnlyChecksTheDemoAndStartsNothing)
{
    const auto run = RunToEnd(workspace_, std::filesystem::path(VARNOCK_EXAMPLES_DIR) / "demo.yaml",
                              {"--check"});
    EXPECT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    EXPECT_NE(run.OutText().find("demo.yaml: 73 step(s), all parameters valid"), std::string::npos)
        << run.OutText();
    EXPECT_FALSE(std::filesystem::exists(workspace_.Results()));
    EXPECT_TRUE(std::filesystem::is_empty(workspace_.Channels()));
}

TEST_F(RunTest, SweepStampsLoopNumbersRepetitionsAndValuesOnEveryResult)
{
    workspace_.Write("cable.csv", "frequency MHz,loss dB\n1000,1.0\n3000,3.0\n");
    const auto procedure = workspace_.Write("sweep.yaml", R"(procedure: sweep
blocks:
  - name: Analyzer
paths:
  CABLE: { table: cable.csv }
generator: { TMGeneratorPow: -10.0 }
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - loop: { Frequency: [1000, 2000, 3000] }
    steps:
      - Analyzer.SetOutputLoss: { OutputPath: CABLE, Frequency: "${Frequency}" }
  - generator: { TMGeneratorPow: -5.0 }
  - repeat: 2
    steps:
      - Analyzer.SetOutputLoss: { OutputPath: CABLE, Frequency: 1500 }
)");
    const auto run = RunToEnd(workspace_, procedure, {"--repeat", "2"});
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const auto folder = run.RunFolder();

    // Every SetOutputLoss logs its timing with the call's context: (3 loop
    // steps + 2 repeats) x 2 repetitions. The loss itself is logged only when
    // path or frequency changed (the block keeps them as device parameters).
    const auto csv = ReadCsv(folder / "results.csv");
    std::vector<std::string> contexts;
    std::vector<std::string> losses;
    for (std::size_t i = 1; i < csv.size(); ++i)
    {
        const auto row = CsvRow(csv, i);
        if (row.at("name") == "GetPathLoss Time")
            contexts.push_back(row.at("repetition") + " " + row.at("step_id") + " " +
                               row.at("loop_number") + " " + row.at("loop_values"));
        else if (row.at("name") == "Output Loss")
            losses.push_back(row.at("value"));
    }
    const std::vector<std::string> expectedContexts = {
        "1 2 1 Frequency=1000", "1 2 2 Frequency=2000", "1 2 3 Frequency=3000", "1 3 1 ", "1 3 2 ",
        "2 2 1 Frequency=1000", "2 2 2 Frequency=2000", "2 2 3 Frequency=3000", "2 3 1 ", "2 3 2 "};
    EXPECT_EQ(contexts, expectedContexts) << ReadText(folder / "results.csv");
    const std::vector<std::string> expectedLosses = {"-1.0000", "-2.0000", "-3.0000", "-1.5000",
                                                     "-1.0000", "-2.0000", "-3.0000", "-1.5000"};
    EXPECT_EQ(losses, expectedLosses);

    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT r.repetition, r.loop_number, r.loop_values, r.value, "
                       "s.description, s.loop_number FROM results r JOIN steps s "
                       "ON r.step_id = s.id WHERE r.name = 'Output Loss' ORDER BY r.id LIMIT 2"),
              (Rows{{"1", "1", "Frequency=1000", "-1.0000",
                     "Analyzer.SetOutputLoss (Frequency=1000)", "1"},
                    {"1", "2", "Frequency=2000", "-2.0000",
                     "Analyzer.SetOutputLoss (Frequency=2000)", "2"}}));
    EXPECT_EQ(db.Query("SELECT count(*), max(repetition) FROM steps"), (Rows{{"12", "2"}}));
    EXPECT_NE(ReadText(folder / "console.log").find("generator settings changed"),
              std::string::npos);
}

TEST_F(RunTest, EmulationRunsTwoInstancesWithoutAnyInstrument)
{
    const auto procedure = workspace_.Write("emulated.yaml", R"(blocks:
  - { name: A, emulation: true }
  - { name: B, label: Second, emulation: true, log-level: 4 }
paths:
  P: { loss: 2 }
steps:
  - A.Init: { RefLevel: 10 }
  - B.Init
  - A.PrintIdentity
  - B.CheckOption: { OptionName: K18 }
  - A.SetOutputLoss: { OutputPath: P, Frequency: 1000 }
  - B.SetOutputLoss: { OutputPath: P, Frequency: 2000 }
  - B.Close
  - A.Close
)");
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const auto console = ReadText(run.RunFolder() / "console.log");
    EXPECT_EQ(console.find("analyzer-sim"), std::string::npos) << "no simulator for emulation";
    EXPECT_EQ(console.find("VISA open"), std::string::npos) << console;
    // The texts the block logs for its emulated answers are no faults here.
    EXPECT_NE(console.find("INFO  [A] expected in emulation: ERROR: CheckBlock unknown device"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("ERROR [A]"), std::string::npos) << console;
    EXPECT_EQ(console.find("WARN  [A]"), std::string::npos) << console;

    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT block, count(*) FROM steps WHERE outcome = 'passed' "
                       "GROUP BY block ORDER BY block"),
              (Rows{{"A", "4"}, {"B", "4"}}));
    EXPECT_EQ(db.Query("SELECT block, value FROM results WHERE name = 'Output Loss' ORDER BY id"),
              (Rows{{"A", "-2.0000"}, {"B", "-2.0000"}}));
}

// Over each transport of the simulated analyzer.
class SilentInstrumentTest : public RunTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SilentInstrumentTest, FailsTheStepWithTheTimeout)
{
    const auto procedure = workspace_.Write("silent.yaml", R"(blocks:
  - name: Analyzer
simulator:
  args: [--no-answer, "*IDN?"]
steps:
  - Analyzer.Init: { VisaResource: )" + std::string(GetParam()) +
                                                               R"(/500, RefLevel: 10 }
  - Analyzer.PrintIdentity
)");
    const auto run = RunToEnd(workspace_, procedure, {"--trace-io"});
    EXPECT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    const auto console = ReadText(run.RunFolder() / "console.log");
    // The warning names the operation, the command, the resource, the time-out and the status.
    const std::string failedCall = "VisaQueryConn \"*IDN?\" on 'TCPIP::127.0.0.1::";
    const auto warning = console.find("WARN  [visa] Analyzer connection 1: " + failedCall);
    ASSERT_NE(warning, std::string::npos) << console;
    const auto line = console.substr(warning, console.find('\n', warning) - warning);
    EXPECT_NE(line.find(std::string(GetParam()) == "sim-raw" ? "::SOCKET'" : "::INSTR'"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("' (time-out 500 ms) failed: VI_ERROR_TMO (0xBFFF0015): read timed out"),
              std::string::npos)
        << line;

    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    const auto steps = db.Query("SELECT step_index, outcome FROM steps");
    EXPECT_EQ(steps, (Rows{{"1", "failed"}})) << "the run stops at the failed step";
    const auto message = db.Query("SELECT message FROM steps").at(0).at(0);
    EXPECT_NE(message.find("(after the failed VISA call " + failedCall), std::string::npos)
        << message;

    // The I/O trace: every operation with its time, what went and came, and its status.
    const auto trace = ReadText(run.RunFolder() / "io" / "Analyzer.log");
    EXPECT_NE(trace.find(" conn 1 VisaOpenConn 'TCPIP::127.0.0.1::"), std::string::npos) << trace;
    EXPECT_NE(trace.find("< \"Q27,Q63,Q59,Q58,H32,H31\\n\" VI_SUCCESS (0x00000000)\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" conn 1 VisaQueryConn > \"*IDN?\" VI_ERROR_TMO (0xBFFF0015)\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.rfind("20", 0), 0u) << "each line begins with its date and time";
    EXPECT_EQ(db.Query("SELECT exit_status FROM runs"), (Rows{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(Transports, SilentInstrumentTest,
                         ::testing::Values("sim-raw", "sim-hislip"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

TEST_F(RunTest, KeepGoingRunsTheStepsAfterAFailure)
{
    // A path left empty is only warned of at the check; the step that asks for its loss fails.
    const auto procedure = workspace_.Write("going.yaml", R"(blocks:
  - { name: A, emulation: true }
steps:
  - A.Init
  - A.SetOutputLoss: { OutputPath: "", Frequency: 1000 }
  - A.CheckOption
)");
    const auto run = RunToEnd(workspace_, procedure, {"--keep-going"});
    EXPECT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT outcome FROM steps ORDER BY step_index"),
              (Rows{{"passed"}, {"failed"}, {"passed"}}));
    EXPECT_EQ(db.Query("SELECT summary FROM runs"), (Rows{{"2 step(s) passed, 1 failed"}}));
}

// What a process of user "nobody" gets from a connection to 127.0.0.1:port
// after sending "*RST" and "*IDN?": 'c' closed without a byte, 'a' bytes, 'e'
// it could not play.
char ForeignPeerGets(int port)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit('e');
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit('e');
        const char command[] = "*RST\n*IDN?\n";
        [[maybe_unused]] auto sent = ::send(fd, command, sizeof command - 1, MSG_NOSIGNAL);
        const timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 'a' : 'c');
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<char>(WEXITSTATUS(status)) : 'e';
}

// Another local user connects to the simulator while the run uses it: it is
// refused before any byte (its *RST never runs) and the run goes on.
TEST_F(RunTest, TheRunsSimulatorRefusesAProcessOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a peer of another user id needs root to play";
    const auto procedure =
        workspace_.Write("private.yaml", "blocks:\n  - name: Analyzer\nsimulator:\n"
                                         "  args: [--delay, \"SYST:VERS?=1500ms\"]\nsteps:\n"
                                         "  - Analyzer.Init: { VisaResource: sim-raw/10000 }\n"
                                         "  - Analyzer.SCPIWrite: { ScpiCmd: \"INP:ATT 20\" }\n"
                                         "  - Analyzer.SCPIQuery: { ScpiCmd: \"SYST:VERS?\" }\n"
                                         "  - Analyzer.SCPIQuery: { ScpiCmd: \"INP:ATT?\" }\n");
    RunnerProcess run(workspace_, procedure);
    ASSERT_TRUE(run.WaitForLine("listening raw="));
    const auto line = run.LineWith("listening raw=");
    const int port = std::stoi(line.substr(line.find("raw=") + 4));
    EXPECT_EQ(ForeignPeerGets(port), 'c');
    const auto output = run.Finish();
    EXPECT_EQ(output.status, 0) << output.OutText() << output.ErrText();
    const auto console = ReadText(output.RunFolder() / "console.log");
    EXPECT_NE(console.find("it runs as user id 65534, and only user id 0 is served"),
              std::string::npos)
        << console;
}

} // namespace
} // namespace E2E
