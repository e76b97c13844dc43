// An independent check of the HiSLIP client: capture an exchange on loopback
// and let Wireshark's dissector (tshark) decode it. Skipped where nothing can
// be captured (no dumpcap or tshark, no capture permission).

#include "runtime/visa/VisaSessionManager.h"
#include "tests/support/processes/ChildLines.h"
#include "tests/visa/FakeHislipPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Tollmark::Varnock::Runtime::Visa;
using namespace Tollmark::Varnock::Toolkit::Hislip;
using Tollmark::Varnock::Testing::ChildLines;
using Tollmark::Varnock::Testing::FindOnPath;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;
using VisaTest::FakeHislipPeer;
using VisaTest::FakeInstrument;
using VisaTest::SendHislip;

namespace
{

// What a program writes on its standard output (and its standard error
// after it, when asked) once it has ended; empty when it cannot be started.
std::string ProgramOutput(const std::vector<std::string>& argv, bool withErrors = false)
{
    ChildLines lines;
    std::unique_ptr<ChildProcess> child;
    try
    {
        child = ChildProcess::Start(argv, {}, lines.Collect());
    }
    catch (const std::exception&)
    {
        return {};
    }
    child->Wait();
    return lines.Text(ChildLines::Stream::Output) +
           (withErrors ? lines.Text(ChildLines::Stream::Error) : "");
}

std::string FirstLines(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t line = 0; line < count; ++line)
    {
        end = text.find('\n', end);
        if (end == std::string::npos)
            return text;
        ++end;
    }
    return text.substr(0, end);
}

// dumpcap capturing one TCP port on loopback into a file.
class Capture
{
public:
    ~Capture() { Stop(); }

    // False with the reason when the capture did not start.
    bool Start(std::uint16_t port, std::uint16_t markerPort, const std::string& file,
               std::string& why)
    {
        std::string filter =
            "tcp port " + std::to_string(port) + " or udp port " + std::to_string(markerPort);
        try
        {
            // Its standard streams are read to the end, so dumpcap, which
            // goes on reporting, never meets a closed pipe.
            dumpcap_ =
                ChildProcess::Start({FindOnPath("dumpcap"), "-i", "lo", "-f", filter, "-w", file},
                                    {}, lines_.Collect());
        }
        catch (const std::exception&)
        {
            why = "dumpcap cannot be started";
            return false;
        }
        // dumpcap reports on standard error once it captures.
        if (!lines_.WaitForLine(
                *dumpcap_, ChildLines::Stream::Error,
                [](const std::string& line)
                { return line.find("Capturing on") != std::string::npos; },
                std::chrono::seconds(10)))
        {
            why = "dumpcap did not start capturing: " + lines_.Text(ChildLines::Stream::Error);
            Stop();
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (dumpcap_)
        {
            dumpcap_->Terminate(); // dumpcap writes what it has and ends
            dumpcap_->Wait();
            dumpcap_.reset();
        }
    }

private:
    ChildLines lines_;
    std::unique_ptr<ChildProcess> dumpcap_;
};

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

int MarkersInFile(const std::string& file, std::uint16_t port)
{
    std::string frames =
        ProgramOutput({FindOnPath("tshark"), "-r", file, "-Y", "udp.port==" + std::to_string(port),
                       "-T", "fields", "-e", "frame.number"});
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

TEST(HislipCapture, TsharkDissectsTheExchangeAsHislip)
{
    if (FindOnPath("dumpcap").empty() || FindOnPath("tshark").empty())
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

    const std::vector<std::string> decode = {FindOnPath("tshark"), "-r", file, "-d",
                                             "tcp.port==" + std::to_string(fake.Port()) +
                                                 ",hislip"};
    const auto decodeWith = [&](std::vector<std::string> more)
    {
        more.insert(more.begin(), decode.begin(), decode.end());
        return more;
    };
    std::string types =
        ProgramOutput(decodeWith({"-Y", "hislip", "-T", "fields", "-e", "hislip.messagetype"}));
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
                                  << FirstLines(ProgramOutput(decode, true), 40);
    std::string faults =
        ProgramOutput(decodeWith({"-Y", "_ws.malformed || _ws.expert.severity >= error", "-T",
                                  "fields", "-e", "frame.number"}));
    EXPECT_EQ(faults, "") << "frames tshark finds malformed";
    std::filesystem::remove_all(folder);
}

} // namespace
