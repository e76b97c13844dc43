// The raw-socket session against the simulated analyzer, started for the
// test on a free loopback port. Skipped when analyzer-sim is not built.

#include "runtime/visa/VisaSessionManager.h"
#include "tests/support/processes/AnalyzerSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

using namespace Tollmark::Varnock::Runtime::Visa;
using Tollmark::Varnock::Testing::AnalyzerSim;
using Tollmark::Varnock::Testing::AnalyzerSimOptions;

namespace
{

const std::filesystem::path kProgram = std::filesystem::path(VARNOCK_BIN_DIR) / "analyzer-sim";

// Starts analyzer-sim with both servers; `why` says what went wrong.
std::unique_ptr<AnalyzerSim> StartSimulator(const std::vector<std::string>& args, std::string& why)
{
    AnalyzerSimOptions options;
    options.program = kProgram;
    options.workFolder = VISA_SIM_WORK_DIR;
    options.args = args;
    options.hislip = true;
    options.listenTimeout = std::chrono::seconds(10);
    try
    {
        auto sim = std::make_unique<AnalyzerSim>(options);
        if (!sim->ListeningLine().empty())
            return sim;
        why = "no listening line";
    }
    catch (const std::exception& error)
    {
        why = error.what();
    }
    return nullptr;
}

// Raw socket first, then HiSLIP when the simulator serves it.
std::vector<std::string> Resources(const AnalyzerSim& sim)
{
    std::vector<std::string> resources = {"TCPIP::127.0.0.1::" + std::to_string(sim.RawPort()) +
                                          "::SOCKET"};
    if (const auto hislip = sim.HislipPort())
        resources.push_back("TCPIP::127.0.0.1::hislip0," + std::to_string(*hislip) + "::INSTR");
    return resources;
}

TEST(Simulator, SessionsAgainstAnalyzerSimOverBothTransports)
{
    if (!std::filesystem::exists(kProgram))
    {
        GTEST_SKIP() << kProgram << " is not built";
    }
    std::string why;
    const auto sim = StartSimulator({}, why);
    ASSERT_TRUE(sim) << why;
    for (const std::string& resource : Resources(*sim))
    {
        SCOPED_TRACE(resource);
        VisaSessionManager visa;
        int conn = 0;
        ASSERT_EQ(visa.VisaOpenConn(resource, 2000, conn), kSuccess) << visa.LastErrorText(conn);
        std::string reply;
        EXPECT_EQ(visa.VisaQueryConn(conn, "*IDN?", reply, 1024), kSuccess);
        EXPECT_NE(reply.find("ZR9"), std::string::npos) << reply;
        EXPECT_EQ(reply.back(), '\n');
        EXPECT_TRUE(visa.VisaCheckOption(conn, "Q27"));
        EXPECT_FALSE(visa.VisaCheckOption(conn, "Q99"));
        EXPECT_EQ(visa.VisaWriteAndWaitTillDone(conn, "SYST:PRES;", 5000, false), kSuccess);
        EXPECT_EQ(visa.VisaWriteAndWaitTillDone(conn, "", 5000, false), kSuccess);
        // A file whose bytes hold line feeds, the last one included, there
        // and back as definite-length blocks.
        const std::string file = "'C:\\T_M\\Instr\\user\\visa.bin'";
        const std::string content = "ab\ncd\n\nef\n";
        EXPECT_EQ(visa.VisaWriteConn(conn, "MMEM:DATA " + file + ", #210" + content, -1), kSuccess);
        EXPECT_EQ(visa.VisaWriteConn(conn, "MMEM:DATA? " + file, -1), kSuccess);
        std::string data;
        EXPECT_EQ(visa.VisaReadConnBinary(conn, 0, data), kSuccess);
        EXPECT_EQ(data, content);
        // Waiting for completion keeps a block's last bytes, blank, line feed or ';'.
        for (const std::string last : {"\n", " ", ";"})
        {
            const std::string bytes = "x,1" + last;
            EXPECT_EQ(visa.VisaWriteAndWaitTillDone(conn, "MMEM:DATA " + file + ", #14" + bytes,
                                                    5000, false),
                      kSuccess);
            EXPECT_EQ(visa.VisaWriteConn(conn, "MMEM:DATA? " + file, -1), kSuccess);
            EXPECT_EQ(visa.VisaReadConnBinary(conn, 0, data), kSuccess);
            EXPECT_EQ(data, bytes);
        }
        EXPECT_EQ(visa.VisaQueryConn(conn, "SYST:ERR?", reply, -1), kSuccess);
        EXPECT_EQ(reply.substr(0, 2), "0,") << reply;
        EXPECT_EQ(visa.VisaWriteConn(conn, "NOT:A:COMMand 5", -1), kSuccess);
        EXPECT_GE(visa.VisaSaveErrorQueue(conn), 1);
        EXPECT_FALSE(visa.VisaGetSavedErrors(conn, 1024).empty());
        EXPECT_EQ(visa.VisaGetStatus(conn), kSuccess) << visa.LastErrorText(conn);
        EXPECT_EQ(visa.VisaCloseConn(conn), kSuccess);
    }
}

// A query that times out leaves its answer on the way; the next exchange
// must not take it for its own, and the ones after stay in step too.
TEST(Simulator, AnswerOfATimedOutQueryIsNotTakenForTheNextOne)
{
    if (!std::filesystem::exists(kProgram))
    {
        GTEST_SKIP() << kProgram << " is not built";
    }
    std::string why;
    // The late answer arrives while the next query's read still waits.
    const auto sim = StartSimulator({"--delay", "*OPT?=450ms"}, why);
    ASSERT_TRUE(sim) << why;
    for (const std::string& resource : Resources(*sim))
    {
        SCOPED_TRACE(resource);
        VisaSessionManager visa;
        int conn = 0;
        ASSERT_EQ(visa.VisaOpenConn(resource, 300, conn), kSuccess) << visa.LastErrorText(conn);
        std::string reply;
        EXPECT_EQ(visa.VisaQueryConn(conn, "*OPT?", reply, -1), kErrorTimeout);
        EXPECT_EQ(visa.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess)
            << visa.LastErrorText(conn);
        EXPECT_NE(reply.find("ZR9"), std::string::npos) << reply;
        EXPECT_EQ(visa.VisaQueryConn(conn, "SYST:ERR?", reply, -1), kSuccess);
        EXPECT_EQ(reply.substr(0, 2), "0,") << reply;
        EXPECT_EQ(visa.VisaCloseConn(conn), kSuccess);
    }
}

} // namespace
