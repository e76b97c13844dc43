// Every fault switch and scripted state, each against its own analyzer-sim.

#include "SimTestKit.h"
#include "tests/support/processes/ChildLines.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using SimTest::OptionsWith;
using SimTest::ScpiClient;
using Tollmark::Varnock::Testing::AnalyzerSim;
using Tollmark::Varnock::Testing::ChildLines;

TEST(SimFaultSwitch, DelayHoldsTheAnswerBack)
{
    AnalyzerSim sim(OptionsWith({"--delay", "*IDN?=300ms"}));
    ScpiClient client(sim.RawPort());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Query("*IDN?"), "Tollmark,ZR9-26,100005,2.30.03");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(SimFaultSwitch, NoAnswerRunsTheQueryButSendsNothing)
{
    AnalyzerSim sim(OptionsWith({"--no-answer", "INP:ATT?"}));
    ScpiClient client(sim.RawPort());
    client.Write("INPut:ATTenuation?"); // the long form names the same header
    EXPECT_EQ(client.Query("*OPC?"), "1");
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
}

TEST(SimFaultSwitch, DropAfterClosesEachConnectionAfterNCommands)
{
    AnalyzerSim sim(OptionsWith({"--drop-after", "3"}));
    for (int round = 0; round < 2; ++round)
    {
        ScpiClient client(sim.RawPort());
        EXPECT_EQ(client.Query("*OPC?"), "1");
        EXPECT_EQ(client.Query("*OPC?;*OPC?"), "1;1");
        client.Write("*IDN?");
        EXPECT_TRUE(client.ClosedByPeer());
    }
    // The close can reach the test before the log line that tells of it.
    sim.AwaitLog("dropped");
    EXPECT_NE(sim.Log().find("dropped"), std::string::npos);
}

TEST(SimFaultSwitch, ErrorIsQueuedWheneverTheHeaderRuns)
{
    AnalyzerSim sim(OptionsWith({"--error", "INP:ATT=-222,forced by test"}));
    ScpiClient client(sim.RawPort());
    client.Write("INP:ATT 10");
    client.Write("INP:ATT 20");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-222,\"Data out of range;forced by test\"");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-222,\"Data out of range;forced by test\"");
    EXPECT_EQ(client.Query("SYST:ERR?"), "0,\"No error\"");
}

TEST(SimFaultSwitch, ScriptedAnswersComeInTurnAndTheLastRepeats)
{
    AnalyzerSim sim(OptionsWith(
        {"--answer", "CONF:REFS:CWF:LEDS?=RED|RED|GRE", "--garbage", "DISP:TRAC:Y:RLEV?"}));
    ScpiClient client(sim.RawPort());
    for (const char* expected : {"RED", "RED", "GRE", "GRE"})
        EXPECT_EQ(client.Query("CONFigure:REFSignal:CWF:LEDState?"), expected);
    EXPECT_EQ(client.Query("DISP:TRAC:Y:RLEV?"), "not-a-number");
}

TEST(SimFaultSwitch, ReferenceSignalStaysRedForTheFirstTransfers)
{
    AnalyzerSim sim(OptionsWith({"--refsignal-red", "2"}));
    ScpiClient client(sim.RawPort());
    EXPECT_EQ(client.Query("CONF:REFS:CWF:LEDS?"), "RED"); // nothing transferred yet
    ASSERT_EQ(client.Query("CONF:REFS:CWF:FPAT 'c:/T_M/Instr/user/Waveforms/a.wv';*OPC?"), "1");
    for (const char* expected : {"RED", "RED", "GRE", "GRE"})
        EXPECT_EQ(
            client.Query("CONFigure:REFSignal:CWF:WRITe;*OPC?;:CONFigure:REFSignal:CWF:LEDState?"),
            std::string("1;") + expected);
}

TEST(SimFaultSwitch, DpdUpdateIsPendingForNPollsAfterEachUpdate)
{
    AnalyzerSim sim(OptionsWith({"--dpd-pending", "2"}));
    ScpiClient client(sim.RawPort());
    ASSERT_EQ(client.Query("INST:SEL Amplifier;*OPC?;:CONF:DPD:FNAM 'DpdFile1';*OPC?;"
                           ":CONF:REFS:CWF:FPAT 'c:/LTE.wv';:CONF:REFS:CWF:WRIT;:INIT:IMM;*OPC?"),
              "1;1;1");
    for (int update = 0; update < 2; ++update)
    {
        client.Write("CONFigure:DPD:UPDate");
        for (const char* expected : {"YELL", "YELL", "GRE", "GRE"})
            EXPECT_EQ(client.Query("CONF:DPD:UPD:LEDS?"), expected);
    }
}

TEST(SimFaultSwitch, NoResultAndNoProbe)
{
    AnalyzerSim sim(OptionsWith({"--no-result", "P1DB", "--no-result", "ACP", "--no-probe"}));
    ScpiClient client(sim.RawPort());
    ASSERT_EQ(client.Query("INST:SEL Amplifier;*OPC?;:CONF:GEN:POW:LEV 8;*OPC?;:FREQ:CENT 1950 MHz;"
                           ":INIT:IMM;*OPC?"),
              "1;1;1");
    EXPECT_EQ(client.Query(":FETCh:POWer:P1DB:CURRent:RESult?"), "NAN");
    EXPECT_NE(client.Query(":FETCh:POWer:P2DB:CURRent:RESult?"), "NAN");
    EXPECT_EQ(client.Query("CALC:MARK:FUNC:POW:RES? ACP"), "NAN,NAN,NAN,NAN");
    EXPECT_EQ(client.Query("PROB:SET:STAT?"), "NDET");
}

TEST(SimFaultSwitch, IdentityFamilyAndOptionsFollowTheSwitches)
{
    AnalyzerSim sim(OptionsWith(
        {"--family", "ZR4", "--firmware", "1.40.07", "--serial", "42", "--options", ""}));
    ScpiClient client(sim.RawPort());
    EXPECT_EQ(client.Query("*IDN?"), "Tollmark,ZR4-8,42,1.40.07");
    EXPECT_EQ(client.Query("*OPT?"), "0");
    client.Write("TRIG:SOUR EXT3");
    EXPECT_EQ(client.Query("SYST:ERR?"),
              "-224,\"Illegal parameter value;EXT3 not available on ZR4\"");
    EXPECT_EQ(client.Query("INST:SEL Amplifier;*OPC?"), "1");
    EXPECT_EQ(client.Query("SYST:ERR?"),
              "-224,\"Illegal parameter value;option Q27 not installed\"");
    client.Write("INP:EATT:STAT ON");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-221,\"Settings conflict;option H32 not installed\"");
}

TEST(SimFaultSwitch, EachFamilyShipsWithItsOwnOptions)
{
    struct Case
    {
        const char* family;
        const char* options;
    };
    for (const Case& c : {Case{"ZR9", "Q27,Q63,Q59,Q58,H32,H31"}, Case{"ZR4", "Q27,Q63,Q58,H31"},
                          Case{"ZR6", "Q27,Q63,Q59,Q58,H31"}})
    {
        SCOPED_TRACE(c.family);
        AnalyzerSim sim(OptionsWith({"--family", c.family}));
        ScpiClient client(sim.RawPort());
        EXPECT_EQ(client.Query("*OPT?"), c.options);
    }
}

TEST(SimFaultSwitch, ConfigFileScriptsAnswersAndFaults)
{
    const auto dir = SimTest::MakeTempDir("sim-config");
    const auto file = dir / "sim.yaml";
    std::ofstream(file) << "family: ZR6\n"
                           "firmware: 3.10\n"
                           "options: [Q27]\n"
                           "probe: false\n"
                           "dpd-pending: 1\n"
                           "model: { gain: 30 }\n"
                           "faults:\n"
                           "  drop-after: 100\n"
                           "  delay: { \"*OPT?\": 10ms }\n"
                           "  error: { \"*OPC?\": \"-200,scripted\" }\n"
                           "  answer: { \"CONF:REFS:CWF:LEDS?\": [RED, GRE] }\n"
                           "  no-answer: [\"*TST?\"]\n";
    AnalyzerSim sim(OptionsWith({"--config", file.string(), "--serial", "7"}));
    ScpiClient client(sim.RawPort());
    EXPECT_EQ(client.Query("*IDN?"), "Tollmark,ZR6-43,7,3.10");
    EXPECT_EQ(client.Query("*OPT?"), "Q27");
    EXPECT_EQ(client.Query("PROB:SET:STAT?"), "NDET");
    EXPECT_NEAR(std::stod(client.Query(
                    "INST:SEL Amplifier;:FREQ:CENT 1950 MHz;:INIT:IMM;:FETC:POW:GAIN:CURR:RES?")),
                30, 0.7);
    EXPECT_EQ(client.Query("CONF:REFS:CWF:LEDS?"), "RED");
    EXPECT_EQ(client.Query("CONF:REFS:CWF:LEDS?"), "GRE");
    client.Write("*TST?");
    EXPECT_EQ(client.Query("*OPC?"), "1");
    EXPECT_EQ(client.Query("SYST:ERR?"), "-200,\"Execution error;scripted\"");
}

TEST(SimFaultSwitch, BadSwitchesAndConfigFilesStopWithAClearText)
{
    const auto dir = SimTest::MakeTempDir("sim-bad");
    const auto bad = dir / "bad.yaml";
    std::ofstream(bad) << "famly: ZR9\n";
    const auto numbers = dir / "numbers.yaml";
    std::ofstream(numbers) << "trace-points: 0\n";
    const auto model = dir / "model.yaml";
    std::ofstream(model) << "model: { smoothness: 0 }\n";
    const auto huge = dir / "huge.yaml";
    std::ofstream(huge) << "faults: { drop-after: 1e20 }\n";
    const auto nanDelay = dir / "nan.yaml";
    std::ofstream(nanDelay) << "faults: { delay: { \"*IDN?\": .nan } }\n";
    struct Case
    {
        std::vector<std::string> args;
        const char* text;
    };
    const Case cases[] = {
        {{"--delay", "NO:SUCH:HEADER?=5ms"}, "unknown header"},
        {{"--delay", "*IDN?=5 parsecs"}, "bad duration"},
        {{"--error", "*IDN?=abc"}, "bad error code"},
        {{"--answer", "INP:ATT=5"}, "only a query"},
        {{"--config", bad.string()}, "unknown key 'famly'"},
        {{"--family", "ZR7"}, "ZR7"},
        // Numbers are checked against their ranges at the start.
        {{"--delay", "*IDN?=inf"}, "--delay *IDN?: bad duration 'inf'"},
        {{"--delay", "*IDN?=nan"}, "--delay *IDN?: bad duration 'nan'"},
        {{"--delay", "*IDN?=1e300s"}, "--delay *IDN?: duration '1e300s' is too long"},
        {{"--delay", "*IDN?=2h"}, "bad duration unit"},
        {{"--delay", "*IDN?=3601s"}, "--delay *IDN?: 3601000 ms lies outside 0 to 3600000 ms"},
        {{"--idle-timeout", "inf"}, "--idle-timeout: bad duration 'inf'"},
        {{"--message-deadline", "25h"}, "--message-deadline: bad duration unit"},
        {{"--message-deadline", "90000s"}, "--message-deadline: 90000000 ms lies outside 0 to"},
        {{"--drop-after", "-1"}, "--drop-after: -1 lies outside 0 to 1000000000"},
        {{"--drop-after", "99999999999"}, "--drop-after: 99999999999 lies outside 0 to 1000000000"},
        {{"--refsignal-red", "-5"}, "--refsignal-red: -5 lies outside 0 to 1000000"},
        {{"--dpd-pending", "1e12"}, "--dpd-pending"},
        {{"--error", "*IDN?=-99999,x"}, "--error *IDN?: -99999 lies outside -32768 to -1"},
        {{"--config", numbers.string()}, "trace-points: 0 lies outside 2 to 100001"},
        {{"--config", model.string()}, "model: smoothness 0 is outside its range 0.3 .. 20"},
        {{"--config", huge.string()}, "faults: drop-after: 1e+20 lies outside 0 to 1000000000"},
        {{"--config", nanDelay.string()}, "bad duration '.nan'"},
    };
    for (const Case& c : cases)
    {
        std::string log;
        std::vector<std::string> args{"--port", "0", "--storage", (dir / "st").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(SimTest::RunToEnd(args, log), 2) << c.text;
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
    }
}

TEST(SimServer, HelpNamesTheSwitches)
{
    std::string log;
    EXPECT_EQ(SimTest::RunToEnd({"--help"}, log), 0);
    for (const char* s : {"--port", "--family", "--firmware", "--options", "--storage", "--config",
                          "--delay", "--no-answer", "--drop-after", "--error", "--answer"})
        EXPECT_NE(log.find(s), std::string::npos) << s;
}

TEST(SimServer, StopsCleanlyOnSigtermWithClientsConnected)
{
    AnalyzerSim sim(OptionsWith());
    ScpiClient a(sim.RawPort());
    ScpiClient b(sim.RawPort());
    EXPECT_EQ(a.Query("*OPC?"), "1");
    b.Send("INP:ATT 1"); // in the middle of a message
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.Log().find("stopped"), std::string::npos);
    EXPECT_TRUE(a.ClosedByPeer());
}

TEST(SimServer, LxiToolsReadsTheIdentity)
{
    const std::string lxi = Tollmark::Varnock::Testing::FindOnPath("lxi");
    if (lxi.empty())
        GTEST_SKIP() << "lxi (Debian package lxi-tools) is not installed";
    AnalyzerSim sim(OptionsWith());
    ChildLines lines;
    const auto child = Tollmark::Varnock::Toolkit::Platform::ChildProcess::Start(
        {lxi, "scpi", "--raw", "--address", "127.0.0.1", "--port", std::to_string(sim.RawPort()),
         "--timeout", "5", "*IDN?"},
        {}, lines.Collect());
    const int status = child->Wait();
    const std::string output =
        lines.Text(ChildLines::Stream::Output) + lines.Text(ChildLines::Stream::Error);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Tollmark,ZR9-26,100005,2.30.03\n");
}

// Forgotten clients must not keep the instrument from others: once every
// connection slot is held by an idle client, they are disconnected after
// the idle time-out and a new client is served.
TEST(SimIdleTimeout, IdleClientsAreDisconnectedSoOthersGetIn)
{
    AnalyzerSim sim(OptionsWith({"--idle-timeout", "300ms"}));
    std::vector<std::unique_ptr<ScpiClient>> idle;
    for (int i = 0; i < 32; ++i)
        idle.push_back(std::make_unique<ScpiClient>(sim.RawPort()));
    ScpiClient busy(sim.RawPort()); // one too many: refused while the others stay
    EXPECT_TRUE(busy.ClosedByPeer(std::chrono::seconds(2)));
    for (auto& client : idle)
        EXPECT_TRUE(client->ClosedByPeer(std::chrono::seconds(2)));
    ScpiClient next(sim.RawPort());
    for (int i = 0; i < 8; ++i) // active for longer than the time-out
    {
        EXPECT_EQ(next.Query("*OPC?"), "1");
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

TEST(SimIdleTimeout, ZeroSwitchesItOffAndABadDurationIsRefused)
{
    AnalyzerSim sim(OptionsWith({"--idle-timeout", "0"}));
    ScpiClient client(sim.RawPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(client.Query("*OPC?"), "1");

    // Refused without --storage: the storage folder it made goes with it.
    char pattern[] = "/tmp/sim-refused-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv("TMPDIR", pattern, 1);
    std::string log;
    EXPECT_EQ(SimTest::RunToEnd({"--idle-timeout", "soon"}, log), 2);
    ::unsetenv("TMPDIR");
    EXPECT_NE(log.find("--idle-timeout: bad duration 'soon'"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_empty(pattern));
    std::filesystem::remove_all(pattern);
}

// --seed makes a run repeat exactly; without it its seed is fixed as well.
TEST(SimFaultSwitch, SeedRepeatsARunExactly)
{
    auto run = [](std::vector<std::string> switches)
    {
        AnalyzerSim sim(OptionsWith(std::move(switches)));
        ScpiClient client(sim.RawPort());
        return client.Query("INST:SEL Amplifier;:CONF:GEN:POW:LEV 6.5;:FREQ:CENT 1950 MHz;"
                            ":INIT:IMM;:CALC:MARK:FUNC:POW:RES? ACP;:INIT:IMM;"
                            ":CALC:MARK:FUNC:POW:RES? ACP");
    };
    const std::string seeded = run({"--seed", "5"});
    EXPECT_EQ(run({"--seed", "5"}), seeded);
    EXPECT_NE(run({"--seed", "6"}), seeded);
    EXPECT_EQ(run({}), run({"--seed", "1"}));
}
