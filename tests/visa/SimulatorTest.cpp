// The raw-socket session against the simulated analyzer, started for the
// test on a free loopback port. Skipped when analyzer-sim is not built.

#include "runtime/visa/VisaSessionManager.h"
#include "tests/support/processes/AnalyzerSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

using namespace Varnock::Runtime::Visa;
using Tollmark::Varnock::Testing::AnalyzerSim;
using Tollmark::Varnock::Testing::AnalyzerSimOptions;

namespace
{

TEST(Simulator, SessionsAgainstAnalyzerSimOverBothTransports)
{
    std::filesystem::path program = std::filesystem::path(VARNOCK_BIN_DIR) / "analyzer-sim";
    if (!std::filesystem::exists(program))
    {
        GTEST_SKIP() << program << " is not built";
    }
    AnalyzerSimOptions options;
    options.program = program;
    options.workFolder = VISA_SIM_WORK_DIR;
    options.hislip = true;
    options.storage = AnalyzerSimOptions::Storage::None;
    options.listenTimeout = std::chrono::seconds(10);
    std::optional<AnalyzerSim> sim;
    std::string why;
    std::string line;
    try
    {
        sim.emplace(options);
        line = sim->ListeningLine();
    }
    catch (const std::exception& error)
    {
        why = error.what();
    }
    ASSERT_FALSE(line.empty()) << why;
    std::vector<std::string> resources = {"TCPIP::127.0.0.1::" + std::to_string(sim->RawPort()) +
                                          "::SOCKET"};
    if (const auto hislip = sim->HislipPort())
    {
        resources.push_back("TCPIP::127.0.0.1::hislip0," + std::to_string(*hislip) + "::INSTR");
    }
    for (const std::string& resource : resources)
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

} // namespace
