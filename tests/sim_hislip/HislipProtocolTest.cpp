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
std::string idn()
{
    return "Tollmark,";
}

class HislipProtocol : public ::testing::Test
{
protected:
    InProcessServer server;
};

TEST_F(HislipProtocol, OpeningAndQueryAsTheProtocolLaysThemOut)
{
    WireClient sync(server.port());
    // Initialize: version 1.0, vendor "XY", sub-address "hislip0".
    sync.send(Bytes{'H', 'S', 0x00, 0x00, 0x01, 0x00, 'X', 'Y', 0,   0,   0,  0,
                    0,   0,   0,    7,    'h',  'i',  's', 'l', 'i', 'p', '0'});
    auto m = sync.read();
    ASSERT_TRUE(m);
    // InitializeResponse: synchronized mode, version 1.0, session 1 (the first one).
    EXPECT_EQ(m->header,
              (Bytes{'H', 'S', 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));

    WireClient async(server.port());
    async.send(Bytes{'H', 'S', 17, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0});
    m = async.read();
    ASSERT_TRUE(m);
    // AsyncInitializeResponse with the server's vendor id.
    EXPECT_EQ(m->header, (Bytes{'H', 'S', 18, 0x00, 0x00, 0x00, 'V', 'S', 0, 0, 0, 0, 0, 0, 0, 0}));

    // AsyncMaximumMessageSize: we take 1 MiB; the server answers its 4096.
    async.send(
        Bytes{'H', 'S', 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0x10, 0, 0});
    m = async.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header, (Bytes{'H', 'S', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}));
    EXPECT_EQ(m->payload, std::string("\0\0\0\0\0\0\x10\0", 8));

    // DataEnd "*IDN?\n" with the first message id 0xFFFFFF00.
    sync.send(Bytes{'H', 'S', 7, 0, 0xFF, 0xFF, 0xFF, 0x00, 0,   0,   0,
                    0,   0,   0, 0, 6,    '*',  'I',  'D',  'N', '?', '\n'});
    m = sync.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(Bytes(m->header.begin(), m->header.begin() + 8),
              (Bytes{'H', 'S', 7, 0, 0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(m->payload.rfind(idn(), 0), 0u) << m->payload;
    EXPECT_EQ(m->payload.back(), '\n');

    // AsyncStatusQuery with RMT-delivered: the answer was taken, MAV is clear.
    async.send(Bytes{'H', 'S', 21, 1, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    m = async.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, AsyncStatusResponse);
    EXPECT_EQ(m->control & kMav, 0);
}

TEST_F(HislipProtocol, AnswersCarryTheIdOfTheMessageThatEndedTheProgramMessage)
{
    WireSession s;
    s.open(server.port());
    // A query split over Data and DataEnd: the answer carries the DataEnd's id.
    s.sync->send(frame(Data, 0, 0x100, "*ID"));
    s.sync->send(frame(DataEnd, 0, 0x102, "N?"));
    auto m = s.sync->read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, DataEnd);
    EXPECT_EQ(m->parameter, 0x102u);
    EXPECT_EQ(m->payload.rfind(idn(), 0), 0u);

    // A line feed and END each end a program message: two answers, one id.
    s.sync->send(frame(DataEnd, kRmtDelivered, 0x104, "*OPC?\n*TST?"));
    for (const char* expected : {"1\n", "0\n"})
    {
        m = s.sync->read();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, DataEnd);
        EXPECT_EQ(m->parameter, 0x104u);
        EXPECT_EQ(m->payload, expected);
    }

    // Ids wrap at 32 bits like any other.
    s.nextId = 0xFFFFFFFEu;
    EXPECT_EQ(s.query("*OPC?"), "1\n");
    EXPECT_EQ(s.nextId, 0u);

    // A block with line feeds inside, ended by END alone.
    const std::string bytes("a\nb\0c", 5);
    s.write("MMEM:DATA 'x.bin',#15" + bytes);
    EXPECT_EQ(s.query("MMEM:DATA? 'x.bin'\n"), "#15" + bytes + "\n");
    EXPECT_EQ(s.query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(HislipProtocol, MessageAvailableUntilTheClientSaysItDeliveredTheAnswer)
{
    WireSession s;
    s.open(server.port());
    auto status = [&](std::uint8_t control)
    {
        s.async->send(frame(AsyncStatusQuery, control, s.nextId - 2));
        auto m = s.async->read();
        EXPECT_TRUE(m && m->type == AsyncStatusResponse);
        return m ? m->control : 0xFF;
    };
    EXPECT_EQ(status(0) & kMav, 0);
    s.query("*IDN?");
    EXPECT_EQ(status(0) & kMav, kMav); // the answer is out, not yet delivered
    EXPECT_EQ(status(kRmtDelivered) & kMav, 0);

    // RMT-delivered on the next Data clears it too; with *SRE 16 MAV also sets MSS.
    s.query("*SRE 16;*IDN?");
    EXPECT_EQ(status(0) & (kMav | 0x40), kMav | 0x40);
    s.write("*SRE 0", kRmtDelivered);
    EXPECT_EQ(s.query("*SRE?"), "0\n");
    EXPECT_EQ(status(kRmtDelivered) & kMav, 0);
}

TEST(HislipDeviceClear, DropsPendingAnswersAndInputAndResetsTheIds)
{
    // *OPT? answers after a minute: only a device clear that drops it lets the test go on.
    InProcessServer server(smallLimits(),
                           {Tollmark::Varnock::Sim::parseFaultArgument(
                               Tollmark::Varnock::Sim::FaultSpec::Kind::Delay, "*OPT?=60s")});
    WireSession s;
    s.open(server.port());
    s.write("*OPT?");
    s.sync->send(frame(Data, 0, s.nextId, "*ID")); // half a program message
    s.nextId += 2;

    s.async->send(frame(AsyncDeviceClear, 0, 0));
    auto m = s.async->read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, AsyncDeviceClearAcknowledge);
    // Sent between the two halves of the clear: discarded, never executed.
    s.sync->send(frame(DataEnd, 0, s.nextId, "BOGUS:COMMAND\n"));
    s.sync->send(frame(DeviceClearComplete, 0, 0));
    m = s.sync->read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, DeviceClearAcknowledge) << "an answer came before the acknowledge";
    EXPECT_EQ(m->control, 0); // synchronized mode

    s.nextId = kFirstMessageId;
    EXPECT_EQ(s.query("*IDN?\n").rfind(idn(), 0), 0u); // "*ID" was dropped with the clear
    EXPECT_EQ(s.query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(HislipProtocol, LocksBetweenTwoClients)
{
    WireSession a, b;
    a.open(server.port());
    b.open(server.port());
    auto lock = [](WireSession& s, std::uint8_t control, std::uint32_t timeoutMs,
                   std::string_view name = {})
    { s.async->send(frame(AsyncLock, control, timeoutMs, name)); };
    auto outcome = [](WireSession& s)
    {
        auto m = s.async->read();
        EXPECT_TRUE(m && m->type == AsyncLockResponse);
        return m ? m->control : 0xFF;
    };
    auto info = [](WireSession& s)
    {
        s.async->send(frame(AsyncLockInfo, 0, 0));
        auto m = s.async->read();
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
    c.open(server.port());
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
    bystander.open(server.port());

    WireSession s;
    WireClient* channel = nullptr;
    if (c.openFirst)
    {
        s.open(server.port());
        channel = c.onAsync ? &*s.async : &*s.sync;
    }
    else
    {
        s.sync.emplace(server.port());
        channel = &*s.sync;
    }
    channel->send(c.bytes);
    auto m = channel->read();
    if (m && m->type == InitializeResponse)
        m = channel->read();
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
            auto fatal = other.read();
            ASSERT_TRUE(fatal);
            EXPECT_EQ(fatal->type, FatalError);
            EXPECT_TRUE(other.closedByPeer());
        }
        EXPECT_TRUE(channel->closedByPeer());
    }
    else
    {
        channel->send(c.followUp);
        EXPECT_EQ(s.query("*OPC?"), "1\n");
    }
    EXPECT_EQ(bystander.query("*IDN?").rfind(idn(), 0), 0u);
}

Bytes initializeThen(const Bytes& next)
{
    Bytes out = frame(Initialize, 0, 0x01000000u, "hislip0");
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
        ErrorCase{"UnknownMessageType", true, false, frame(99, 0, 0, "xy"), Error, 1, false, {}},
        ErrorCase{"VendorMessageOnTheAsynchronousChannel",
                  true,
                  true,
                  frame(200, 0, 0),
                  Error,
                  3,
                  false,
                  {}},
        ErrorCase{"AsynchronousMessageOnTheSynchronousChannel",
                  true,
                  false,
                  frame(AsyncStatusQuery, 0, 0),
                  Error,
                  1,
                  false,
                  {}},
        ErrorCase{"DataOnANewConnection",
                  false,
                  false,
                  frame(DataEnd, 0, kFirstMessageId, "*IDN?"),
                  FatalError,
                  2,
                  true,
                  {}},
        ErrorCase{"DataBeforeTheAsynchronousChannel",
                  false,
                  false,
                  initializeThen(frame(DataEnd, 0, kFirstMessageId, "*IDN?\n")),
                  FatalError,
                  2,
                  true,
                  {}},
        ErrorCase{"AsyncInitializeForNoSession",
                  false,
                  false,
                  frame(AsyncInitialize, 0, 999),
                  FatalError,
                  3,
                  true,
                  {}},
        ErrorCase{"SecondInitialize",
                  true,
                  false,
                  frame(Initialize, 0, 0x01000000u, "hislip0"),
                  FatalError,
                  3,
                  true,
                  {}},
        // The limit is 4096: the payload is skipped (sent after the error), not run.
        ErrorCase{"DataOverTheLimit", true, false, headerOnly(DataEnd, 0, 0, 4097), Error, 4, false,
                  "*RST\n" + std::string(4092, ' ')},
        ErrorCase{"ControlPayloadOverTheLimit", true, true, headerOnly(AsyncLock, 1, 0, 513), Error,
                  4, false, std::string(513, 'n')}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST_F(HislipProtocol, AHugeClaimedPayloadIsRefusedWithoutWaitingForIt)
{
    WireSession s;
    s.open(server.port());
    // 2^62 bytes claimed: the error comes at once, so nothing waited for (or
    // allocated) that much.
    s.sync->send(headerOnly(DataEnd, 0, kFirstMessageId, 1ull << 62));
    auto m = s.sync->read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, Error);
    EXPECT_EQ(m->control, 4);
    WireSession other;
    other.open(server.port());
    EXPECT_EQ(other.query("*OPC?"), "1\n");
}

TEST(HislipSessions, TooManyClientsIsAFatalErrorAndAFreedPlaceIsReused)
{
    InProcessServer server; // at most 4 sessions
    std::vector<std::unique_ptr<WireSession>> sessions;
    for (int i = 0; i < 4; ++i)
    {
        sessions.push_back(std::make_unique<WireSession>());
        sessions.back()->open(server.port());
    }
    WireClient fifth(server.port());
    fifth.send(frame(Initialize, 0, 0x01000000u, "hislip0"));
    auto m = fifth.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, FatalError);
    EXPECT_EQ(m->control, 4);
    EXPECT_TRUE(fifth.closedByPeer());

    // Every session answers from its own queue, at the same time as the others.
    for (auto& s : sessions)
        s->write("BOGUS");
    for (auto& s : sessions)
        EXPECT_EQ(s->query("SYST:ERR?").rfind("-113,", 0), 0u);

    // Once one ends, a new client gets in (the server notices the end on its own time).
    sessions.front()->sync.reset();
    sessions.front()->async.reset();
    for (;;)
    {
        WireClient again(server.port());
        again.send(frame(Initialize, 0, 0x01000000u, "hislip0"));
        m = again.read();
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
    auto settings = smallLimits(); // at most 4 sessions
    settings.idleTimeout = std::chrono::milliseconds(300);
    InProcessServer server(settings);
    std::vector<std::unique_ptr<WireSession>> idle;
    for (int i = 0; i < 3; ++i)
    {
        idle.push_back(std::make_unique<WireSession>());
        idle.back()->open(server.port());
    }
    WireSession busy;
    busy.open(server.port());
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
    {
        EXPECT_EQ(busy.query("*OPC?"), "1\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& s : idle)
    {
        EXPECT_TRUE(s->sync->closedByPeer(std::chrono::seconds(2)));
        EXPECT_TRUE(s->async->closedByPeer(std::chrono::seconds(2)));
    }
    busy.async->send(frame(AsyncStatusQuery, 0, busy.nextId));
    const auto status = busy.async->read();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, AsyncStatusResponse);
    WireSession next;
    next.open(server.port());
    EXPECT_EQ(next.query("*OPC?"), "1\n");
}

} // namespace
