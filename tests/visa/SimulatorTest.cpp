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

    // The raw port once the simulator listens; 0 with the reason otherwise.
    int Start(const std::string& program, std::string& why)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
        {
            why = "pipe failed";
            return 0;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char* argv[] = {program.c_str(), "--port", "0", nullptr};
        int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                             environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0)
        {
            close(out[0]);
            pid_ = -1;
            why = "cannot start " + program;
            return 0;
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
        std::size_t at = text.find("listening raw=");
        if (at == std::string::npos)
        {
            why = "no 'listening raw=PORT' line: " + text;
            return 0;
        }
        return std::atoi(text.c_str() + at + 14);
    }

private:
    pid_t pid_ = -1;
};

TEST(Simulator, RawSessionAgainstAnalyzerSim)
{
    std::filesystem::path program = std::filesystem::path(VARNOCK_BIN_DIR) / "analyzer-sim";
    if (!std::filesystem::exists(program))
    {
        GTEST_SKIP() << program << " is not built";
    }
    Simulator sim;
    std::string why;
    int port = sim.Start(program.string(), why);
    ASSERT_GT(port, 0) << why;

    VisaSessionManager visa;
    int conn = 0;
    std::string resource = "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET";
    ASSERT_EQ(visa.VisaOpenConn(resource, 2000, conn), kSuccess) << visa.LastErrorText(conn);
    std::string reply;
    EXPECT_EQ(visa.VisaQueryConn(conn, "*IDN?", reply, 1024), kSuccess);
    EXPECT_NE(reply.find("ZR9"), std::string::npos) << reply;
    EXPECT_EQ(reply.back(), '\n');
    EXPECT_TRUE(visa.VisaCheckOption(conn, "Q27"));
    EXPECT_FALSE(visa.VisaCheckOption(conn, "Q99"));
    EXPECT_EQ(visa.VisaWriteAndWaitTillDone(conn, "SYST:PRES;", 5000, false), kSuccess);
    EXPECT_EQ(visa.VisaWriteAndWaitTillDone(conn, "", 5000, false), kSuccess);
    EXPECT_EQ(visa.VisaWriteConn(conn, "NOT:A:COMMand 5", -1), kSuccess);
    EXPECT_GE(visa.VisaSaveErrorQueue(conn), 1);
    EXPECT_FALSE(visa.VisaGetSavedErrors(conn, 1024).empty());
    EXPECT_EQ(visa.VisaGetStatus(conn), kSuccess) << visa.LastErrorText(conn);
    EXPECT_EQ(visa.VisaCloseConn(conn), kSuccess);
}

} // namespace
