// The HiSLIP server against raw sockets: the opening and a few messages as
// byte vectors written from the protocol's tables, then message ids, device
// clear, status query, locks between clients and every protocol error.

#include "tests/sim_hislip/InProcessServer.h"
#include "tests/sim_hislip/WireClient.h"

#include <gtest/gtest.h>
#include <thread>

using namespace HislipTest;

namespace
{

constexpr std::uint8_t kRmtDelivered = 0x01;
constexpr std::uint8_t kMav = 0x10;

// The maker field that every *IDN? answer of the simulated analyzer starts with.
std::string Idn()
{
    return "Tollmark,";
}

class HislipProtocol : public ::testing::Test
{
protected:
    InProcessServer server_;
};

TEST_F(HislipProtocol, OpeningAndQueryAsTheProtocolLaysThemOut)
{
    WireClient sync(server_.Port());
    // Initialize: version 1.0, vendor "XY", sub-address "hislip0".
    sync.Send(Bytes{'H', 'S', 0x00, 0x00, 0x01, 0x00, 'X', 'Y', 0,   0,   0,  0,
                    0,   0,   0,    7,    'h',  'i',  's', 'l', 'i', 'p', '0'});
    auto m = sync.Read();
    ASSERT_TRUE(m);
    // InitializeResponse: synchronized mode, version 1.0, session 1 (the first one).
    EXPECT_EQ(m->header,
              (Bytes{'H', 'S', 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));

    WireClient async(server_.Port());
    async.Send(Bytes{'H', 'S', 17, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
    m = async.Read();
    ASSERT_TRUE(m);
    // AsyncInitializeResponse with the server's vendor id.
    EXPECT_EQ(m->header, (Bytes{'H', 'S', 18, 0x00, 0x00, 0x00, 'V', 'S', 0, 0, 0, 0, 0, 0, 0, 0}));

    // AsyncMaximumMessageSize: we take 1 MiB; the server answers its 4096.
    async.Send(
        Bytes{'H', 'S', 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0x10, 0, 0});
    m = async.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header, (Bytes{'H', 'S', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}));
    EXPECT_EQ(m->payload, std::string("\0\0\0\0\0\0\x10\0", 8));

    // DataEnd "*IDN?\n" with the first message id 0xFFFFFF00.
    sync.Send(Bytes{'H', 'S', 7, 0, 0xFF, 0xFF, 0xFF, 0x00, 0,   0,   0,
                    0,   0,   0, 0, 6,    '*',  'I',  'D',  'N', '?', '\n'});
    m = sync.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(Bytes(m->header.begin(), m->header.begin() + 8),
              (Bytes{'H', 'S', 7, 0, 0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(m->payload.rfind(Idn(), 0), 0u) << m->payload;
    EXPECT_EQ(m->payload.back(), '\n');

    // AsyncStatusQuery with RMT-delivered: the answer was taken, MAV is clear.
    async.Send(Bytes{'H', 'S', 21, 1, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    m = async.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, AsyncStatusResponse);
    EXPECT_EQ(m->control & kMav, 0);
}

TEST_F(HislipProtocol, AnswersCarryTheIdOfTheMessageThatEndedTheProgramMessage)
{
    WireSession s;
    s.Open(server_.Port());
    // A query split over Data and DataEnd: the answer carries the DataEnd's id.
    s.sync->Send(Frame(Data, 0, 0x100, "*ID"));
    s.sync->Send(Frame(DataEnd, 0, 0x102, "N?"));
    auto m = s.sync->Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, DataEnd);
    EXPECT_EQ(m->parameter, 0x102u);
    EXPECT_EQ(m->payload.rfind(Idn(), 0), 0u);

    // A line feed and END each end a program message: two answers, one id.
    s.sync->Send(Frame(DataEnd, kRmtDelivered, 0x104, "*OPC?\n*TST?"));
    for (const char* expected : {"1\n", "0\n"})
    {
        m = s.sync->Read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, DataEnd);
        EXPECT_EQ(m->parameter, 0x104u);
        EXPECT_EQ(m->payload, expected);
    }

    // Ids wrap at 32 bits like any other.
    s.nextId = 0xFFFFFFFEu;
    EXPECT_EQ(s.Query("*OPC?"), "1\n");
    EXPECT_EQ(s.nextId, 0u);

    // A block with line feeds inside, ended by END alone.
    const std::string bytes("a\nb\0c", 5);
    s.Write("MMEM:DATA 'x.bin',#15" + bytes);
    EXPECT_EQ(s.Query("MMEM:DATA? 'x.bin'\n"), "#15" + bytes + "\n");
    EXPECT_EQ(s.Query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(HislipProtocol, MessageAvailableUntilTheClientSaysItDeliveredTheAnswer)
{
    WireSession s;
    s.Open(server_.Port());
    auto status = [&](std::uint8_t control)
    {
        s.async->Send(Frame(AsyncStatusQuery, control, s.nextId - 2));
        auto m = s.async->Read();
        EXPECT_TRUE(m && m->type == AsyncStatusResponse);
        return m ? m->control : 0xFF;
    };
    EXPECT_EQ(status(0) & kMav, 0);
    s.Query("*IDN?");
    EXPECT_EQ(status(0) & kMav, kMav); // the answer is out, not yet delivered
    EXPECT_EQ(status(kRmtDelivered) & kMav, 0);

    // RMT-delivered on the next Data clears it too; with *SRE 16 MAV also sets MSS.
    s.Query("*SRE 16;*IDN?");
    EXPECT_EQ(status(0) & (kMav | 0x40), kMav | 0x40);
    s.Write("*SRE 0", kRmtDelivered);
    EXPECT_EQ(s.Query("*SRE?"), "0\n");
    EXPECT_EQ(status(kRmtDelivered) & kMav, 0);
}

TEST(HislipDeviceClear, DropsPendingAnswersAndInputAndResetsTheIds)
{
    // *OPT? answers after a minute: only a device clear that drops it lets the test go on.
    InProcessServer server(SmallLimits(),
                           {Tollmark::Varnock::Sim::ParseFaultArgument(
                               Tollmark::Varnock::Sim::FaultSpec::Kind::Delay, "*OPT?=60s")});
    WireSession s;
    s.Open(server.Port());
    s.Write("*OPT?");
    s.sync->Send(Frame(Data, 0, s.nextId, "*ID")); // half a program message
    s.nextId += 2;

    s.async->Send(Frame(AsyncDeviceClear, 0, 0));
    auto m = s.async->Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, AsyncDeviceClearAcknowledge);
    // Sent between the two halves of the clear: discarded, never executed.
    s.sync->Send(Frame(DataEnd, 0, s.nextId, "BOGUS:COMMAND\n"));
    s.sync->Send(Frame(DeviceClearComplete, 0, 0));
    m = s.sync->Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, DeviceClearAcknowledge) << "an answer came before the acknowledge";
    EXPECT_EQ(m->control, 0); // synchronized mode

    s.nextId = kFirstMessageId;
    EXPECT_EQ(s.Query("*IDN?\n").rfind(Idn(), 0), 0u); // "*ID" was dropped with the clear
    EXPECT_EQ(s.Query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(HislipProtocol, LocksBetweenTwoClients)
{
    WireSession a, b;
    a.Open(server_.Port());
    b.Open(server_.Port());
    auto lock = [](WireSession& s, std::uint8_t control, std::uint32_t timeoutMs,
                   std::string_view name = {})
    { s.async->Send(Frame(AsyncLock, control, timeoutMs, name)); };
    auto outcome = [](WireSession& s)
    {
        auto m = s.async->Read();
        EXPECT_TRUE(m && m->type == AsyncLockResponse);
        return m ? m->control : 0xFF;
    };
    auto info = [](WireSession& s)
    {
        s.async->Send(Frame(AsyncLockInfo, 0, 0));
        auto m = s.async->Read();
        EXPECT_TRUE(m && m->type == AsyncLockInfoResponse);
        return m ? std::pair<int, std::uint32_t>(m->control, m->parameter)
                 : std::pair<int, std::uint32_t>(-1, 0);
    };

    lock(a, 1, 0);
    EXPECT_EQ(outcome(a), 1); // exclusive granted
    lock(b, 1, 0);
    EXPECT_EQ(outcome(b), 0); // held by a, no waiting
    EXPECT_EQ(info(b), std::make_pair(1, 1u));

    // b waits; a's release grants it, whichever of the two the server sees first.
    lock(b, 1, 60000);
    lock(a, 0, 0);
    EXPECT_EQ(outcome(a), 1);
    EXPECT_EQ(outcome(b), 1);
    lock(a, 0, 0);
    EXPECT_EQ(outcome(a), 3); // a holds nothing
    lock(b, 0, 0);
    EXPECT_EQ(outcome(b), 1);

    // A shared lock for both under one name; an exclusive request fails meanwhile.
    lock(a, 1, 0, "bench");
    EXPECT_EQ(outcome(a), 2);
    lock(b, 1, 0, "bench");
    EXPECT_EQ(outcome(b), 2);
    EXPECT_EQ(info(a), std::make_pair(0, 2u));
    WireSession c;
    c.Open(server_.Port());
    lock(c, 1, 0, "other");
    EXPECT_EQ(outcome(c), 0);
    lock(c, 1, 0);
    EXPECT_EQ(outcome(c), 0);

    // A session that ends gives its lock back: c's wait ends once a and b are gone.
    lock(c, 1, 60000);
    a.sync.reset();
    a.async.reset();
    b.sync.reset();
    b.async.reset();
    EXPECT_EQ(outcome(c), 1);
    EXPECT_EQ(info(c), std::make_pair(1, 1u));
}

// One broken client per case; a bystander session keeps working throughout.
struct ErrorCase
{
    const char* name;
    bool openFirst;            // open the session (both channels) before the bad bytes
    bool onAsync;              // send them on the asynchronous channel
    Bytes bytes;               // what the client sends
    std::uint8_t expectedType; // FatalError or Error
    std::uint8_t expectedCode;
    bool closes;
    std::string followUp; // sent after the error on the same channel (a claimed payload)
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class HislipErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(HislipErrors, AnswerAsTheProtocolSaysAndLeaveOtherClientsAlone)
{
    const ErrorCase& c = GetParam();
    InProcessServer server;
    WireSession bystander;
    bystander.Open(server.Port());

    WireSession s;
    WireClient* channel = nullptr;
    if (c.openFirst)
    {
        s.Open(server.Port());
        channel = c.onAsync ? &*s.async : &*s.sync;
    }
    else
    {
        s.sync.emplace(server.Port());
        channel = &*s.sync;
    }
    channel->Send(c.bytes);
    auto m = channel->Read();
    if (m && m->type == InitializeResponse)
        m = channel->Read();
    ASSERT_TRUE(m) << "closed without a word";
    EXPECT_EQ(m->type, c.expectedType);
    EXPECT_EQ(m->control, c.expectedCode);
    EXPECT_FALSE(m->payload.empty()) << "the error should say why";
    if (c.closes)
    {
        if (c.openFirst)
        {
            // A fatal error goes on both channels.
            WireClient& other = c.onAsync ? *s.sync : *s.async;
            auto fatal = other.Read();
            ASSERT_TRUE(fatal);
            EXPECT_EQ(fatal->type, FatalError);
            EXPECT_TRUE(other.ClosedByPeer());
        }
        EXPECT_TRUE(channel->ClosedByPeer());
    }
    else
    {
        channel->Send(c.followUp);
        EXPECT_EQ(s.Query("*OPC?"), "1\n");
    }
    EXPECT_EQ(bystander.Query("*IDN?").rfind(Idn(), 0), 0u);
}

Bytes InitializeThen(const Bytes& next)
{
    Bytes out = Frame(Initialize, 0, 0x01000000u, "hislip0");
    out.insert(out.end(), next.begin(), next.end());
    return out;
}

const Bytes kNoPrologue{'X', 'S', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, '\n'};

INSTANTIATE_TEST_SUITE_P(
    Cases, HislipErrors,
    ::testing::Values(
        ErrorCase{
            "NoPrologueOnTheSynchronousChannel", true, false, kNoPrologue, FatalError, 1, true, {}},
        ErrorCase{
            "NoPrologueOnTheAsynchronousChannel", true, true, kNoPrologue, FatalError, 1, true, {}},
        ErrorCase{"NoPrologueOnANewConnection", false, false, kNoPrologue, FatalError, 1, true, {}},
        ErrorCase{"UnknownMessageType", true, false, Frame(99, 0, 0, "xy"), Error, 1, false, {}},
        ErrorCase{"VendorMessageOnTheAsynchronousChannel",
                  true,
                  true,
                  Frame(200, 0, 0),
                  Error,
                  3,
                  false,
                  {}},
        ErrorCase{"AsynchronousMessageOnTheSynchronousChannel",
                  true,
                  false,
                  Frame(AsyncStatusQuery, 0, 0),
                  Error,
                  1,
                  false,
                  {}},
        ErrorCase{"DataOnANewConnection",
                  false,
                  false,
                  Frame(DataEnd, 0, kFirstMessageId, "*IDN?"),
                  FatalError,
                  2,
                  true,
                  {}},
        ErrorCase{"DataBeforeTheAsynchronousChannel",
                  false,
                  false,
                  InitializeThen(Frame(DataEnd, 0, kFirstMessageId, "*IDN?\n")),
                  FatalError,
                  2,
                  true,
                  {}},
        ErrorCase{"AsyncInitializeForNoSession",
                  false,
                  false,
                  Frame(AsyncInitialize, 0, 999),
                  FatalError,
                  3,
                  true,
                  {}},
        ErrorCase{"SecondInitialize",
                  true,
                  false,
                  Frame(Initialize, 0, 0x01000000u, "hislip0"),
                  FatalError,
                  3,
                  true,
                  {}},
        // The limit is 4096: the payload is skipped (sent after the error), not run.
        ErrorCase{"DataOverTheLimit", true, false, HeaderOnly(DataEnd, 0, 0, 4097), Error, 4, false,
                  "*RST\n" + std::string(4092, ' ')},
        ErrorCase{"ControlPayloadOverTheLimit", true, true, HeaderOnly(AsyncLock, 1, 0, 513), Error,
                  4, false, std::string(513, 'n')}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST_F(HislipProtocol, AHugeClaimedPayloadIsRefusedWithoutWaitingForIt)
{
    WireSession s;
    s.Open(server_.Port());
    // 2^62 bytes claimed: the error comes at once, so nothing waited for (or
    // allocated) that much.
    s.sync->Send(HeaderOnly(DataEnd, 0, kFirstMessageId, 1ull << 62));
    auto m = s.sync->Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, Error);
    EXPECT_EQ(m->control, 4);
    WireSession other;
    other.Open(server_.Port());
    EXPECT_EQ(other.Query("*OPC?"), "1\n");
}

TEST(HislipSessions, TooManyClientsIsAFatalErrorAndAFreedPlaceIsReused)
{
    InProcessServer server; // at most 4 sessions
    std::vector<std::unique_ptr<WireSession>> sessions;
    for (int i = 0; i < 4; ++i)
    {
        sessions.push_back(std::make_unique<WireSession>());
        sessions.back()->Open(server.Port());
    }
    WireClient fifth(server.Port());
    fifth.Send(Frame(Initialize, 0, 0x01000000u, "hislip0"));
    auto m = fifth.Read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, FatalError);
    EXPECT_EQ(m->control, 4);
    EXPECT_TRUE(fifth.ClosedByPeer());

    // Every session answers from its own queue, at the same time as the others.
    for (auto& s : sessions)
        s->Write("BOGUS");
    for (auto& s : sessions)
        EXPECT_EQ(s->Query("SYST:ERR?").rfind("-113,", 0), 0u);

    // Once one ends, a new client gets in (the server notices the end on its own time).
    sessions.front()->sync.reset();
    sessions.front()->async.reset();
    for (;;)
    {
        WireClient again(server.Port());
        again.Send(Frame(Initialize, 0, 0x01000000u, "hislip0"));
        m = again.Read();
        ASSERT_TRUE(m);
        if (m->type == InitializeResponse)
            break;
        ASSERT_EQ(m->type, FatalError);
        std::this_thread::yield();
    }
}

// Forgotten clients must not keep the instrument from others: a session
// idle past the time-out is closed and its place is free; a busy one stays,
// its asynchronous channel quiet or not.
TEST(HislipSessions, IdleSessionsAreClosedAndBusyOnesStay)
{
    auto settings = SmallLimits(); // at most 4 sessions
    settings.idleTimeout = std::chrono::milliseconds(300);
    InProcessServer server(settings);
    std::vector<std::unique_ptr<WireSession>> idle;
    for (int i = 0; i < 3; ++i)
    {
        idle.push_back(std::make_unique<WireSession>());
        idle.back()->Open(server.Port());
    }
    WireSession busy;
    busy.Open(server.Port());
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
    {
        EXPECT_EQ(busy.Query("*OPC?"), "1\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& s : idle)
    {
        EXPECT_TRUE(s->sync->ClosedByPeer(std::chrono::seconds(2)));
        EXPECT_TRUE(s->async->ClosedByPeer(std::chrono::seconds(2)));
    }
    busy.async->Send(Frame(AsyncStatusQuery, 0, busy.nextId));
    const auto status = busy.async->Read();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, AsyncStatusResponse);
    WireSession next;
    next.Open(server.Port());
    EXPECT_EQ(next.Query("*OPC?"), "1\n");
}

} // namespace
