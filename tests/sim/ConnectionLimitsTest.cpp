// What one connection may cost the simulator and who may have one: memory
// that follows the bytes that came, not the lengths they claim; a deadline
// for a whole message; and, with --same-user, peers of the simulator's own
// user only.

#include "tests/sim/SimTestKit.h"
#include "tests/sim_hislip/WireClient.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using SimTest::OptionsWith;
using SimTest::ScpiClient;
using Tollmark::Varnock::Testing::AnalyzerSim;

// Resident memory of a process, in KiB.
long ResidentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The most the process holds while `clients` block headers sit unanswered;
// looked at for a while, since helper threads may fill memory after the
// bytes were taken in.
long PeakKiBWithin(int pid, std::chrono::milliseconds span)
{
    long peak = 0;
    for (auto until = std::chrono::steady_clock::now() + span;
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        peak = std::max(peak, ResidentKiB(pid));
    return peak;
}

constexpr const char* kHeaderOnly = "MMEM:DATA 'x.bin',#9268435455";
constexpr long kMostKiBPerConnection = 8 * 1024;

TEST(SimConnectionMemory, AClaimedBlockCostsWhatHasArrivedNotWhatItClaims)
{
    if (kThreadSanitizer)
        GTEST_SKIP() << "TSan's shadow memory grows with every byte the simulator touches";
    auto options = OptionsWith({"--verbose"});
    options.hislip = true;
    AnalyzerSim sim(options);
    {
        ScpiClient warm(sim.RawPort()); // the first connection's own costs out of the figure
        EXPECT_EQ(warm.Query("*OPC?"), "1");
    }
    const long before = ResidentKiB(sim.Pid());
    ASSERT_GT(before, 0);

    constexpr int kRaw = 4;
    constexpr int kHislip = 2;
    std::vector<std::unique_ptr<ScpiClient>> raw;
    for (int i = 0; i < kRaw; ++i)
    {
        raw.push_back(std::make_unique<ScpiClient>(sim.RawPort()));
        raw.back()->Send(kHeaderOnly);
    }
    std::vector<std::unique_ptr<HislipTest::WireSession>> hislip;
    for (int i = 0; i < kHislip; ++i)
    {
        hislip.push_back(std::make_unique<HislipTest::WireSession>());
        hislip.back()->Open(static_cast<std::uint16_t>(*sim.HislipPort()));
        hislip.back()->sync->Send(
            HislipTest::Frame(HislipTest::Data, 0, hislip.back()->nextId, kHeaderOnly));
    }
    // Every header has reached its session once the log shows it (client 1 was the first).
    for (int i = 2; i <= kRaw + 1; ++i)
        EXPECT_TRUE(sim.AwaitLog("client " + std::to_string(i) + " < MMEM"));
    for (int i = 1; i <= kHislip; ++i)
        EXPECT_TRUE(sim.AwaitLog("hislip session " + std::to_string(i) + " < Data"));

    const long grown = PeakKiBWithin(sim.Pid(), std::chrono::milliseconds(400)) - before;
    EXPECT_LT(grown, (kRaw + kHislip) * kMostKiBPerConnection)
        << "RSS grew by " << grown << " KiB for " << kRaw + kHislip << " header-only blocks";

    // Bytes that come are what costs: 24 MiB of a block that claims 256 MiB
    // hold about those bytes and the pages made present ahead of them.
    const long beforePart = ResidentKiB(sim.Pid());
    ScpiClient partial(sim.RawPort());
    partial.Send(std::string(kHeaderOnly) + std::string(24 << 20, 'p'));
    const long partGrown = PeakKiBWithin(sim.Pid(), std::chrono::milliseconds(400)) - beforePart;
    // (ASan keeps each buffer the growing one left in its quarantine.)
    if (!kAddressSanitizer)
    {
        EXPECT_LT(partGrown, (24 + 24) * 1024) << "RSS grew by " << partGrown << " KiB for 24 MiB";
    }

    // The blocks still arrive whole when their bytes come.
    ScpiClient writer(sim.RawPort());
    const std::string bytes(3 << 20, 'b');
    writer.Send("MMEM:DATA 'whole.bin',#7" + std::to_string(bytes.size()) + bytes + ";*OPC?\n");
    EXPECT_EQ(writer.ReadLine(), "1");
    EXPECT_EQ(std::filesystem::file_size(sim.Storage() / "C/T_M/Instr/user/whole.bin"),
              bytes.size());
}

// One byte a little while: never idle, never done. The client is dropped
// at its message deadline, and the others are served all along.
TEST(SimMessageDeadline, ADripFeedingClientIsDroppedAndTheOthersAreServed)
{
    AnalyzerSim sim(OptionsWith({"--message-deadline", "600ms", "--idle-timeout", "300s"}));
    ScpiClient drip(sim.RawPort());
    ScpiClient other(sim.RawPort());
    const std::string message = "*IDN?;*OPC?;*OPC?;*OPC?;*OPC?;*OPC?;*OPC?;*OPC?;*OPC?\n";
    bool dropped = false;
    for (std::size_t i = 0; i < message.size() && !dropped; ++i)
    {
        try
        {
            drip.Send(message.substr(i, 1));
        }
        catch (const std::exception&)
        {
            dropped = true; // the simulator has closed it
        }
        EXPECT_EQ(other.Query("*OPC?"), "1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(drip.ClosedByPeer(std::chrono::seconds(5)));
    EXPECT_TRUE(sim.AwaitLog("client 1 sent no whole message in 600 ms: disconnected"))
        << sim.Log();
    // A message that comes whole in time, however large, is served.
    const std::string bytes(2 << 20, 'b');
    other.Send("MMEM:DATA 'in-time.bin',#7" + std::to_string(bytes.size()) + bytes + ";*OPC?\n");
    EXPECT_EQ(other.ReadLine(), "1");
}

// A peer played by a forked child that drops to user "nobody": it connects,
// sends a command and reports what came back ('c' closed without a byte,
// 'a' an answer, 'e' it could not connect).
char ForeignPeerSays(int port, const std::string& command)
{
    int toParent[2];
    if (::pipe(toParent) != 0)
        return 'e';
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(toParent[0]);
        char said = 'e';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            try
            {
                ScpiClient client(port);
                client.Write(command);
                said = client.ReadLine(std::chrono::seconds(5)) ? 'a' : 'c';
            }
            catch (const std::exception&)
            {
                said = 'c'; // reset by the simulator
            }
        [[maybe_unused]] auto written = ::write(toParent[1], &said, 1);
        ::_exit(0);
    }
    ::close(toParent[1]);
    char said = 'e';
    if (::read(toParent[0], &said, 1) != 1)
        said = 'e';
    ::close(toParent[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

TEST(SimSameUser, APeerOfAnotherUserIsRefusedBeforeAnyByte)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a peer of another user id needs root to play";
    AnalyzerSim sim(OptionsWith({"--same-user"}));
    EXPECT_EQ(ForeignPeerSays(sim.RawPort(), "*RST;*OPC?"), 'c');
    EXPECT_TRUE(
        sim.AwaitLog("it runs as user id 65534, and only user id 0 is served (--same-user)"))
        << sim.Log();
    EXPECT_EQ(sim.Log().find("client 1 connected"), std::string::npos) << sim.Log();
    ScpiClient own(sim.RawPort()); // the simulator's own user is served
    EXPECT_EQ(own.Query("*OPC?"), "1");

    // Without the switch every local client is served, as on a lab network.
    AnalyzerSim open(OptionsWith());
    EXPECT_EQ(ForeignPeerSays(open.RawPort(), "*OPC?"), 'a');
}

} // namespace
