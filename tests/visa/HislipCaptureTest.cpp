// An independent check of the HiSLIP client: capture an exchange on loopback
// and let Wireshark's dissector (tshark) decode it. Skipped where nothing can
// be captured (no dumpcap or tshark, no capture permission).

#include "runtime/visa/VisaSessionManager.h"
#include "tests/visa/FakeHislipPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Varnock::Runtime::Visa;
using namespace Varnock::Hislip;
using VisaTest::FakeHislipPeer;
using VisaTest::FakeInstrument;
using VisaTest::SendHislip;

namespace
{

// dumpcap capturing one TCP port on loopback into a file.
class Capture
{
public:
    ~Capture() { Stop(); }

    // False with the reason when the capture did not start.
    bool Start(std::uint16_t port, std::uint16_t markerPort, const std::string& file,
               std::string& why)
    {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0)
        {
            why = "pipe failed";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::string filter =
            "tcp port " + std::to_string(port) + " or udp port " + std::to_string(markerPort);
        const char* argv[] = {"dumpcap",      "-i", "lo",         "-f",
                              filter.c_str(), "-w", file.c_str(), nullptr};
        int rc =
            posix_spawnp(&pid_, "dumpcap", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        if (rc != 0)
        {
            close(err[0]);
            pid_ = -1;
            why = "dumpcap cannot be started";
            return false;
        }
        // dumpcap reports on standard error once it captures.
        std::string text;
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.find("Capturing on") == std::string::npos &&
               std::chrono::steady_clock::now() < giveUp)
        {
            pollfd p{err[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
            {
                continue;
            }
            char chunk[512];
            ssize_t n = read(err[0], chunk, sizeof chunk);
            if (n <= 0)
            {
                break; // dumpcap ended
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
        // Left open until the end: dumpcap goes on reporting on standard error
        // and would die of SIGPIPE once nobody reads it.
        errFd_ = err[0];
        if (text.find("Capturing on") == std::string::npos)
        {
            why = "dumpcap did not start capturing: " + text;
            Stop();
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGINT); // dumpcap writes what it has and ends
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (errFd_ >= 0)
        {
            close(errFd_);
            errFd_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int errFd_ = -1;
};

std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return output;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    {
        output.append(chunk, n);
    }
    pclose(pipe);
    return output;
}

// UDP datagrams to a port of our own, captured beside the exchange: once one
// shows in the file, the capture is live, and everything sent before it has
// been written.
class Marker
{
public:
    Marker()
    {
        receiver_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sender_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        addr_.sin_family = AF_INET;
        addr_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(receiver_, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_);
        socklen_t len = sizeof addr_;
        getsockname(receiver_, reinterpret_cast<sockaddr*>(&addr_), &len);
    }
    ~Marker()
    {
        close(receiver_);
        close(sender_);
    }
    std::uint16_t Port() const { return ntohs(addr_.sin_port); }
    void Send()
    {
        sendto(sender_, "mark", 4, 0, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_);
    }

private:
    int receiver_;
    int sender_;
    sockaddr_in addr_{};
};

std::string CommandOutput(const std::string& command);

int MarkersInFile(const std::string& file, std::uint16_t port)
{
    std::string frames =
        CommandOutput("tshark -r " + file + " -Y udp.port==" + std::to_string(port) +
                      " -T fields -e frame.number 2>/dev/null");
    return static_cast<int>(std::count(frames.begin(), frames.end(), '\n'));
}

// Sends markers until the file holds more than `seen` of them.
bool AwaitMarker(Marker& marker, const std::string& file, int seen, int& now)
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        marker.Send();
        now = MarkersInFile(file, marker.Port());
        if (now > seen)
        {
            return true;
        }
    }
    return false;
}

bool OnPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(HislipCapture, TsharkDissectsTheExchangeAsHislip)
{
    if (!OnPath("dumpcap") || !OnPath("tshark"))
    {
        GTEST_SKIP() << "dumpcap or tshark is not installed";
    }
    char folder[] = "/tmp/visa-capture-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string file = std::string(folder) + "/hislip.pcapng";

    FakeHislipPeer peer;
    VisaTest::Signal capturing;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            if (!capturing.Wait() || !peer.Open(server))
            {
                return;
            }
            std::uint32_t id = 0;
            peer.ReadCommand(&id);
            SendHislip(*peer.sync, MessageType::Data, 0, id, "Maker,ZR9,");
            SendHislip(*peer.sync, MessageType::DataEnd, 0, id, "100,2.30\n");
            peer.WaitForClose();
        },
        0);
    Capture capture;
    Marker marker;
    std::string why;
    int markers = 0;
    bool live = capture.Start(fake.Port(), marker.Port(), file, why);
    if (live && !AwaitMarker(marker, file, 0, markers))
    {
        live = false;
        why = "no packet reached the capture file";
    }
    if (!live)
    {
        capturing.Raise();
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "cannot capture on loopback: " << why;
    }
    capturing.Raise();
    {
        VisaSessionManager visa;
        int conn = 0;
        ASSERT_EQ(visa.VisaOpenConn(fake.HislipResource(), 2000, conn), kSuccess);
        std::string reply;
        EXPECT_EQ(visa.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
        EXPECT_EQ(reply, "Maker,ZR9,100,2.30\n");
        visa.VisaCloseConn(conn);
    }
    fake.Join();
    ASSERT_TRUE(AwaitMarker(marker, file, markers, markers)) << "capture did not catch up";
    capture.Stop();

    std::string decode =
        "tshark -r " + file + " -d tcp.port==" + std::to_string(fake.Port()) + ",hislip";
    std::string types =
        CommandOutput(decode + " -Y hislip -T fields -e hislip.messagetype 2>/dev/null");
    std::vector<int> sequence;
    for (char* p = types.data(); *p != '\0';)
    {
        char* end = nullptr;
        long value = std::strtol(p, &end, 16);
        if (end == p)
        {
            ++p;
            continue;
        }
        sequence.push_back(static_cast<int>(value));
        p = end;
    }
    const std::vector<int> expected = {
        0,  // Initialize
        1,  // InitializeResponse
        17, // AsyncInitialize
        18, // AsyncInitializeResponse
        15, // AsyncMaximumMessageSize
        16, // AsyncMaximumMessageSizeResponse
        7,  // DataEnd: *IDN?
        6,  // Data: first piece of the answer
        7,  // DataEnd: its last piece
    };
    EXPECT_EQ(sequence, expected) << types << "\nall frames:\n"
                                  << CommandOutput(decode + " 2>&1 | head -40");
    std::string faults =
        CommandOutput(decode + " -Y '_ws.malformed || _ws.expert.severity >= error'"
                               " -T fields -e frame.number 2>/dev/null");
    EXPECT_EQ(faults, "") << "frames tshark finds malformed";
    std::filesystem::remove_all(folder);
}

} // namespace
