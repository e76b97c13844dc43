// The runtime's own HiSLIP client (through the VISA session manager) against
// the real analyzer-sim process started with --hislip-port 0.

#include "runtime/visa/VisaSessionManager.h"
#include "tests/support/processes/AnalyzerSim.h"
#include "tests/support/processes/ChildLines.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

using namespace Tollmark::Varnock::Runtime::Visa;
using Tollmark::Varnock::Testing::AnalyzerSim;
using Tollmark::Varnock::Testing::AnalyzerSimOptions;
using Tollmark::Varnock::Testing::ChildLines;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

namespace
{

const std::string kUserFolder = "C:\\T_M\\Instr\\user\\";

class SimOverHislip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storage_ = std::filesystem::path(SIM_HISLIP_WORK_DIR) /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(storage_);
        std::filesystem::create_directories(storage_);
        // *TST? never answers and *OPT? answers after a minute: only a
        // device clear gets a session past them.
        AnalyzerSimOptions options;
        options.program = ANALYZER_SIM_PATH;
        options.workFolder = SIM_HISLIP_WORK_DIR;
        options.hislip = true;
        options.storage = AnalyzerSimOptions::Storage::Given;
        options.givenStorage = storage_;
        options.args = {"--no-answer", "*TST?", "--delay", "*OPT?=60s"};
        options.listenTimeout = std::chrono::seconds(20);
        try
        {
            sim_.emplace(options);
        }
        catch (const std::exception& error)
        {
            FAIL() << "analyzer-sim did not start:\n" << error.what();
        }
        const std::string& line = sim_->ListeningLine();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening raw=(\d+) hislip=(\d+))")))
            << line;
        resource_ = "TCPIP::127.0.0.1::hislip0," + m[2].str() + "::INSTR";
        ASSERT_EQ(visa_.VisaOpenConn(resource_, 2000, conn_), kSuccess)
            << visa_.LastErrorText(conn_);
    }

    void TearDown() override
    {
        visa_.VisaCloseConn(conn_);
        if (HasFailure() && sim_)
            std::cerr << sim_->Log();
    }

    std::string Query(const std::string& command)
    {
        std::string reply;
        EXPECT_EQ(visa_.VisaQueryConn(conn_, command, reply, -1), kSuccess)
            << command << ": " << visa_.LastErrorText(conn_);
        return reply;
    }

    std::filesystem::path storage_;
    std::optional<AnalyzerSim> sim_;
    std::string resource_;
    VisaSessionManager visa_;
    int conn_ = 0;
};

TEST_F(SimOverHislip, AnswersIdentity)
{
    EXPECT_EQ(Query("*IDN?").rfind("Tollmark,", 0), 0u);
    std::uint8_t status = 0xFF;
    ASSERT_EQ(visa_.VisaReadStatusByte(conn_, status), kSuccess) << visa_.LastErrorText(conn_);
    EXPECT_EQ(status & 0x10, 0) << "the answer was delivered, so no message is available";
}

TEST_F(SimOverHislip, AQueryAfterATimedOutOneGetsItsOwnAnswer)
{
    ASSERT_EQ(visa_.VisaConnSetAttr(conn_, kAttrTimeoutValue, 300), kSuccess);
    for (const char* silent : {"*TST?", "*OPT?"})
    {
        std::string reply;
        EXPECT_EQ(visa_.VisaQueryConn(conn_, silent, reply, -1), kErrorTimeout) << silent;
        visa_.VisaResetStatus(conn_);
        EXPECT_EQ(Query("*IDN?").rfind("Tollmark,", 0), 0u) << "after " << silent;
        EXPECT_EQ(Query("SYST:ERR?"), "0,\"No error\"\n");
    }
}

TEST_F(SimOverHislip, OneMebibyteBlockWrittenAndReadBack)
{
    std::string data(1u << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 31 + i / 251) & 0xFF); // line feeds included
    const std::string file = kUserFolder + "block.bin";
    const std::string command = "MMEM:DATA '" + file + "',#7" + std::to_string(data.size()) + data;
    ASSERT_EQ(visa_.VisaWriteConn(conn_, command, static_cast<int>(command.size())), kSuccess)
        << visa_.LastErrorText(conn_);
    ASSERT_EQ(visa_.VisaWriteConn(conn_, "MMEM:DATA? '" + file + "'", -1), kSuccess);
    std::string back;
    ASSERT_EQ(visa_.VisaReadConnBinary(conn_, 0, back), kSuccess) << visa_.LastErrorText(conn_);
    EXPECT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data) << "the block came back changed";
    EXPECT_EQ(std::filesystem::file_size(storage_ / "C" / "T_M" / "Instr" / "user" / "block.bin"),
              data.size());
    EXPECT_EQ(Query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST(SimHislipOption, HelpNamesTheOptionTheRuntimeLooksFor)
{
    ChildLines lines;
    const auto help = ChildProcess::Start({ANALYZER_SIM_PATH, "--help"}, {}, lines.Collect());
    EXPECT_TRUE(lines.WaitForLine(
        *help, ChildLines::Stream::Output,
        [](const std::string& l) { return l.find("--hislip-port") != std::string::npos; },
        std::chrono::seconds(20)));
}

} // namespace
