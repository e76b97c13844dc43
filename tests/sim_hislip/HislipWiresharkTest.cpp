// An exchange between the runtime's HiSLIP client and the server, captured on
// loopback and dissected live by tshark, a decoder written elsewhere: every
// frame must dissect as HiSLIP without malformed or warning entries, and the
// message types must come in the order the protocol prescribes.

#include "runtime/visa/VisaSessionManager.h"
#include "tests/sim_hislip/InProcessServer.h"
#include "tests/sim_hislip/WireClient.h"
#include "tests/support/processes/ChildLines.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace Tollmark::Varnock::Runtime::Visa;
using Tollmark::Varnock::Testing::ChildLines;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

namespace
{

// Wireshark's expert severities: chat 0x200000, note 0x400000, warn 0x600000, error 0x800000.
constexpr long kExpertWarning = 0x600000;
constexpr long kExpertSequenceGroup = 0x2000000;

struct Seen
{
    bool toServer;
    int type;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        out.push_back(item);
    if (!text.empty() && text.back() == separator)
        out.emplace_back();
    return out;
}

// One line per frame: number, destination port, message types, malformed,
// expert severities, expert groups, expert texts.
std::vector<Seen> HislipMessages(const std::vector<std::string>& lines, int port,
                                 std::vector<std::string>* problems = nullptr)
{
    std::vector<Seen> out;
    for (const auto& line : lines)
    {
        const auto fields = Split(line, '\t');
        if (fields.size() < 3)
            continue;
        const bool toServer = fields[1] == std::to_string(port);
        for (const auto& type : Split(fields[2], ','))
            if (!type.empty())
                out.push_back({toServer, std::stoi(type, nullptr, 0)});
        if (problems == nullptr)
            continue;
        if (fields.size() > 3 && !fields[3].empty())
            problems->push_back("frame " + fields[0] + " is malformed: " + line);
        if (fields.size() > 5)
        {
            // TCP's own sequence notes (a full window on loopback) say nothing about HiSLIP.
            const auto severities = Split(fields[4], ',');
            const auto groups = Split(fields[5], ',');
            for (std::size_t i = 0; i < severities.size() && i < groups.size(); ++i)
                if (!severities[i].empty() && std::stol(severities[i]) >= kExpertWarning &&
                    std::stol(groups[i]) != kExpertSequenceGroup)
                    problems->push_back("frame " + fields[0] + " has an expert warning: " + line);
        }
    }
    return out;
}

// tshark ended as by a user's Ctrl-C or kill: it then stops the dumpcap it
// started, which a SIGKILL would leave capturing.
struct EndWithSigterm
{
    void operator()(ChildProcess* tshark) const
    {
        tshark->Terminate();
        tshark->Wait();
        delete tshark;
    }
};
using Tshark = std::unique_ptr<ChildProcess, EndWithSigterm>;

Tshark StartTshark(const std::vector<std::string>& argv, ChildLines& lines)
{
    return Tshark(ChildProcess::Start(argv, {}, lines.Collect()).release());
}

// The loopback interface as tshark names it, or "any"; empty when neither is offered.
std::string CaptureInterface(const std::string& tshark)
{
    ChildLines lines;
    const Tshark list = StartTshark({tshark, "-D"}, lines);
    lines.WaitUntil(
        *list, ChildLines::Stream::Output, [](const std::vector<std::string>&) { return false; },
        std::chrono::seconds(30));
    std::string found;
    for (const auto& line : lines.Of(ChildLines::Stream::Output))
    {
        const auto dot = line.find(". ");
        if (dot == std::string::npos)
            continue;
        const std::string name = line.substr(dot + 2, line.find(' ', dot + 2) - dot - 2);
        if (name == "lo")
            return name;
        if (name == "any")
            found = name;
    }
    return found;
}

TEST(HislipWireshark, CapturedExchangeDissectsAsHislipInProtocolOrder)
{
    const std::string tshark = Tollmark::Varnock::Testing::FindOnPath("tshark");
    if (tshark.empty())
        GTEST_SKIP() << "tshark is not installed (Debian package tshark)";
    const std::string interface = CaptureInterface(tshark);
    if (interface.empty())
        GTEST_SKIP() << "tshark offers neither the 'lo' nor the 'any' interface for capture";

    // Small messages, so that a block takes several and the capture keeps up.
    Tollmark::Varnock::Sim::HislipSettings settings;
    settings.maximumMessageSize = 8192;
    settings.answerPiece = 8192;
    HislipTest::InProcessServer server(settings);
    const std::string port = std::to_string(server.Port());
    ChildLines lines;
    const Tshark capture = StartTshark({tshark,
                                        "-i",
                                        interface,
                                        "-B",
                                        "16",
                                        "-l",
                                        "-n",
                                        "-f",
                                        "tcp port " + port,
                                        "-d",
                                        "tcp.port==" + port + ",hislip",
                                        "-T",
                                        "fields",
                                        "-E",
                                        "occurrence=a",
                                        "-e",
                                        "frame.number",
                                        "-e",
                                        "tcp.dstport",
                                        "-e",
                                        "hislip.messagetype",
                                        "-e",
                                        "_ws.malformed",
                                        "-e",
                                        "_ws.expert.severity",
                                        "-e",
                                        "_ws.expert.group",
                                        "-e",
                                        "_ws.expert.message"},
                                       lines);
    const auto started = lines.WaitForLine(
        *capture, ChildLines::Stream::Error,
        [](const std::string& l) { return l.find("Capturing on") != std::string::npos; },
        std::chrono::seconds(30));
    if (!started)
        GTEST_SKIP() << "tshark cannot capture here (no capture rights?):\n"
                     << lines.Text(ChildLines::Stream::Error);

    // The capture may start a little after tshark says so: knock on the port
    // until tshark shows a frame of it (bare connections, no HiSLIP message).
    bool sees = false;
    for (int knock = 0; knock < 150 && !sees; ++knock)
    {
        HislipTest::WireClient probe(server.Port());
        sees = lines.WaitUntil(
            *capture, ChildLines::Stream::Output,
            [](const std::vector<std::string>& lines) { return !lines.empty(); },
            std::chrono::milliseconds(200));
    }
    if (!sees)
        GTEST_SKIP() << "tshark shows no frame of the loopback traffic:\n"
                     << lines.Text(ChildLines::Stream::Error);

    // Open, a query, the status byte, and a block larger than one message each way.
    VisaSessionManager visa;
    int conn = 0;
    ASSERT_EQ(visa.VisaOpenConn("TCPIP::127.0.0.1::hislip0," + port + "::INSTR", 5000, conn),
              kSuccess)
        << visa.LastErrorText(conn);
    std::string reply;
    ASSERT_EQ(visa.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
    std::uint8_t status = 0;
    ASSERT_EQ(visa.VisaReadStatusByte(conn, status), kSuccess);
    const std::string data(12000, 'b');
    const std::string write = "MMEM:DATA 'wire.bin',#5" + std::to_string(data.size()) + data;
    ASSERT_EQ(visa.VisaWriteConn(conn, write, static_cast<int>(write.size())), kSuccess);
    ASSERT_EQ(visa.VisaWriteConn(conn, "MMEM:DATA? 'wire.bin'", -1), kSuccess);
    std::string back;
    ASSERT_EQ(visa.VisaReadConnBinary(conn, 0, back), kSuccess);
    EXPECT_EQ(back, data);

    const std::vector<Seen> expected = {
        {true, 0},  {false, 1},  // Initialize, InitializeResponse
        {true, 17}, {false, 18}, // AsyncInitialize, AsyncInitializeResponse
        {true, 15}, {false, 16}, // AsyncMaximumMessageSize and its response
        {true, 7},  {false, 7},  // *IDN? and its answer
        {true, 21}, {false, 22}, // AsyncStatusQuery, AsyncStatusResponse
        {true, 6},  {true, 7},   // the block in Data and DataEnd
        {true, 7},               // MMEM:DATA?
        {false, 6}, {false, 7},  // the block back in Data and DataEnd
    };
    const int serverPort = server.Port();
    const bool complete = lines.WaitUntil(
        *capture, ChildLines::Stream::Output,
        [&](const std::vector<std::string>& lines)
        { return HislipMessages(lines, serverPort).size() >= expected.size(); },
        std::chrono::seconds(60));
    visa.VisaCloseConn(conn);
    capture->Terminate();
    capture->Wait();

    std::vector<std::string> problems;
    const std::vector<Seen> seen =
        HislipMessages(lines.Of(ChildLines::Stream::Output), serverPort, &problems);
    EXPECT_TRUE(complete) << "tshark saw " << seen.size() << " HiSLIP messages of "
                          << expected.size() << "; its output:\n"
                          << lines.Text(ChildLines::Stream::Output) << "its log:\n"
                          << lines.Text(ChildLines::Stream::Error);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    std::string got, want;
    for (const Seen& s : seen)
        got += std::string(s.toServer ? ">" : "<") + std::to_string(s.type) + " ";
    for (const Seen& s : expected)
        want += std::string(s.toServer ? ">" : "<") + std::to_string(s.type) + " ";
    EXPECT_EQ(got, want) << "(> client to server, < server to client)";
}

} // namespace
