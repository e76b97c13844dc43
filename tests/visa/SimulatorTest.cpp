// The raw-socket session against the simulated analyzer, started for the
// test on a free loopback port. Skipped when analyzer-sim is not built.

#include "runtime/visa/VisaSessionManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Varnock::Runtime::Visa;

namespace
{

class Simulator
{
public:
    ~Simulator()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    // The "listening raw=PORT hislip=PORT" line once the simulator listens;
    // empty with the reason otherwise.
    std::string Start(const std::string& program, std::string& why)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
        {
            why = "pipe failed";
            return {};
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char* argv[] = {program.c_str(), "--port", "0", "--hislip-port", "0", nullptr};
        int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                             environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0)
        {
            close(out[0]);
            pid_ = -1;
            why = "cannot start " + program;
            return {};
        }
        std::string text;
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp)
        {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
            {
                continue;
            }
            char chunk[256];
            ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n <= 0)
            {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
        close(out[0]);
        if (text.find("listening raw=") == std::string::npos)
        {
            why = "no 'listening raw=PORT' line: " + text;
            return {};
        }
        return text.substr(0, text.find('\n'));
    }

private:
    pid_t pid_ = -1;
};

int PortAfter(const std::string& line, const std::string& key)
{
    std::size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + key.size());
}

TEST(Simulator, SessionsAgainstAnalyzerSimOverBothTransports)
{
    std::filesystem::path program = std::filesystem::path(VARNOCK_BIN_DIR) / "analyzer-sim";
    if (!std::filesystem::exists(program))
    {
        GTEST_SKIP() << program << " is not built";
    }
    Simulator sim;
    std::string why;
    std::string line = sim.Start(program.string(), why);
    ASSERT_FALSE(line.empty()) << why;
    std::vector<std::string> resources = {
        "TCPIP::127.0.0.1::" + std::to_string(PortAfter(line, "raw=")) + "::SOCKET"};
    if (int hislip = PortAfter(line, "hislip="); hislip > 0)
    {
        resources.push_back("TCPIP::127.0.0.1::hislip0," + std::to_string(hislip) + "::INSTR");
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
