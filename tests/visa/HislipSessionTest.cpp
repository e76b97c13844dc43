// The HiSLIP client against a scripted fake instrument on loopback.

#include "runtime/visa/VisaSessionManager.h"
#include "tests/visa/FakeHislipPeer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Tollmark::Varnock::Runtime::Visa;
using namespace Tollmark::Varnock::Toolkit::Hislip;
using VisaTest::FakeHislipPeer;
using VisaTest::FakeInstrument;
using VisaTest::HislipMessage;
using VisaTest::ReadHislip;
using VisaTest::SendHislip;

namespace
{

// Goes with every script in these tests. Such a script receives the FakeInstrument itself, so it
// can accept the client's connections and serve the synchronous and the asynchronous channel side
// by side.
constexpr int kServerScript = 0;

class HislipSession : public ::testing::Test
{
protected:
    int Open(const FakeInstrument& fake, int timeoutMs = 2000)
    {
        int conn = 0;
        EXPECT_EQ(visa_.VisaOpenConn(fake.HislipResource(), timeoutMs, conn), kSuccess)
            << visa_.LastErrorText(conn);
        return conn;
    }
    VisaSessionManager visa_;
};

TEST_F(HislipSession, OpeningThenQueriesWithAdvancingIdsAndRmtDelivered)
{
    FakeHislipPeer peer;
    std::vector<HislipMessage> received;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server, 0x0042));
            for (int i = 0; i < 2; ++i)
            {
                HislipMessage m = ReadHislip(*peer.sync);
                received.push_back(m);
                // The answer in two pieces.
                SendHislip(*peer.sync, MessageType::Data, 0, m.header.parameter, "Maker,");
                SendHislip(*peer.sync, MessageType::DataEnd, 0, m.header.parameter, "ZR9\n");
            }
            peer.WaitForClose();
        },
        kServerScript);
    int conn = Open(fake);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "Maker,ZR9\n");
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, 3), kSuccess);
    EXPECT_EQ(reply, "Mak");
    unsigned long long termCharEnabled = 1;
    EXPECT_EQ(visa_.VisaConnGetAttr(conn, kAttrTermCharEnabled, termCharEnabled), kSuccess);
    EXPECT_EQ(termCharEnabled, 0u);
    visa_.VisaCloseConn(conn);
    fake.Join();

    EXPECT_EQ(peer.clientVersion, kProtocolVersion);
    EXPECT_EQ(peer.subAddress, "hislip0");
    EXPECT_GE(peer.clientMaximum, 1024u);
    ASSERT_EQ(received.size(), 2u);
    for (const HislipMessage& m : received)
    {
        EXPECT_TRUE(m.Is(MessageType::DataEnd));
        EXPECT_EQ(m.payload, "*IDN?\n");
    }
    EXPECT_EQ(received[0].header.parameter, 0xFFFFFF00u);
    EXPECT_EQ(received[0].header.control & kControlRmtDelivered, 0);
    EXPECT_EQ(received[1].header.parameter, 0xFFFFFF02u);
    EXPECT_EQ(received[1].header.control & kControlRmtDelivered, kControlRmtDelivered);
}

TEST_F(HislipSession, WritesAreSplitWithinTheInstrumentsLimitAndIdsWrapAt32Bits)
{
    FakeHislipPeer peer;
    std::vector<HislipMessage> received;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server, 1, kHeaderSize + 8));
            for (;;)
            {
                HislipMessage m = ReadHislip(*peer.sync);
                if (!m.ok)
                {
                    return;
                }
                received.push_back(m);
            }
        },
        kServerScript);
    int conn = Open(fake);
    // 20 bytes in pieces of at most 8: Data, Data, DataEnd.
    EXPECT_EQ(visa_.VisaWriteConn(conn, "ABCDEFGHIJKLMNOPQRST", 20), kSuccess);
    // 126 more one-piece writes bring the id to 0xFFFFFFFE; the next wraps to 0.
    for (int i = 0; i < 127; ++i)
    {
        ASSERT_EQ(visa_.VisaWriteConn(conn, "X", 1), kSuccess);
    }
    visa_.VisaCloseConn(conn);
    fake.Join();

    ASSERT_EQ(received.size(), 130u);
    std::string first;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_LE(received[i].header.payloadLength, 8u);
        EXPECT_TRUE(received[i].Is(i < 2 ? MessageType::Data : MessageType::DataEnd));
        first += received[i].payload;
    }
    EXPECT_EQ(first, "ABCDEFGHIJKLMNOPQRST");
    std::uint32_t expected = kInitialMessageId;
    for (const HislipMessage& m : received)
    {
        EXPECT_EQ(m.header.parameter, expected);
        expected += 2;
    }
    EXPECT_EQ(received[127].header.parameter, 0xFFFFFFFEu);
    EXPECT_EQ(received[128].header.parameter, 0u);
    EXPECT_EQ(received[129].header.parameter, 2u);
}

TEST_F(HislipSession, AnswersWithAnotherMessageIdAreDropped)
{
    FakeHislipPeer peer;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server));
            std::uint32_t id = 0;
            peer.ReadCommand(&id);
            peer.Answer("stale\n", id - 2);
            SendHislip(*peer.sync, MessageType::Data, 0, id + 40, "also stale");
            peer.Answer("fresh\n", id);
            peer.WaitForClose();
        },
        kServerScript);
    int conn = Open(fake);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "MEAS?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "fresh\n");
}

TEST_F(HislipSession, TimedOutQueryIsFollowedByDeviceClearAndTheLateAnswerIsDropped)
{
    FakeHislipPeer peer;
    std::vector<std::string> steps;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server));
            std::uint32_t slowId = 0;
            EXPECT_EQ(peer.ReadCommand(&slowId), "SLOW?\n");
            // The client gives up; its next exchange begins with a device clear.
            HislipMessage clear = ReadHislip(*peer.async);
            steps.emplace_back(MessageTypeName(clear.header.type));
            peer.Answer("late answer to SLOW?\n", slowId);
            SendHislip(*peer.async, MessageType::AsyncDeviceClearAcknowledge, 0, 0);
            HislipMessage complete = ReadHislip(*peer.sync);
            steps.emplace_back(MessageTypeName(complete.header.type));
            SendHislip(*peer.sync, MessageType::DeviceClearAcknowledge, 0, 0);
            std::uint32_t id = 0;
            EXPECT_EQ(peer.ReadCommand(&id), "FAST?\n");
            EXPECT_EQ(id, kInitialMessageId); // reset by the clear
            peer.Answer("fast\n", id);
            peer.WaitForClose();
        },
        kServerScript);
    int conn = Open(fake, 200);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "SLOW?", reply, -1), kErrorTimeout);
    EXPECT_EQ(visa_.VisaQueryConn(conn, "FAST?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "fast\n");
    visa_.VisaCloseConn(conn);
    fake.Join();
    EXPECT_EQ(steps, (std::vector<std::string>{"AsyncDeviceClear", "DeviceClearComplete"}));
}

TEST_F(HislipSession, BinaryBlockInsideHislipMessages)
{
    FakeHislipPeer peer;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server));
            std::uint32_t id = 0;
            peer.ReadCommand(&id);
            SendHislip(*peer.sync, MessageType::Data, 0, id, "#16ab\n");
            SendHislip(*peer.sync, MessageType::DataEnd, 0, id, "\ncd\n");
            peer.ReadCommand(&id);
            peer.Answer("#19abc", id); // ends before its 9 bytes
            EXPECT_TRUE(peer.ServeDeviceClear());
            peer.ReadCommand(&id);
            peer.Answer("ok\n", id);
            peer.WaitForClose();
        },
        kServerScript);
    int conn = Open(fake);
    std::string data;
    visa_.VisaWriteConn(conn, "TRAC?", -1);
    EXPECT_EQ(visa_.VisaReadConnBinary(conn, 0, data), kSuccess);
    EXPECT_EQ(data, "ab\n\ncd");
    visa_.VisaWriteConn(conn, "TRAC?", -1);
    EXPECT_EQ(visa_.VisaReadConnBinary(conn, 0, data), kErrorIo);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "NEXT?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "ok\n");
}

TEST_F(HislipSession, StatusQueryOnTheAsynchronousChannel)
{
    FakeHislipPeer peer;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server));
            HislipMessage query = ReadHislip(*peer.async);
            EXPECT_TRUE(query.Is(MessageType::AsyncStatusQuery));
            SendHislip(*peer.async, MessageType::AsyncServiceRequest, 0x40, 0);
            SendHislip(*peer.async, MessageType::AsyncStatusResponse, 0x10, 0);
            peer.WaitForClose();
        },
        kServerScript);
    int conn = Open(fake);
    std::uint8_t stb = 0;
    EXPECT_EQ(visa_.VisaReadStatusByte(conn, stb), kSuccess);
    EXPECT_EQ(stb, 0x10);
}

TEST_F(HislipSession, FatalErrorFromTheInstrumentLosesTheConnection)
{
    FakeHislipPeer peer;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server));
            peer.ReadCommand();
            SendHislip(*peer.sync, MessageType::FatalError, 0, 0, "internal failure");
            SendHislip(*peer.async, MessageType::FatalError, 0, 0, "internal failure");
            peer.sync->Close();
            peer.async->Close();
        },
        kServerScript);
    int conn = Open(fake);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorConnectionLost);
    EXPECT_NE(visa_.LastErrorText(conn).find("FatalError"), std::string::npos);
    EXPECT_NE(visa_.LastErrorText(conn).find("internal failure"), std::string::npos);
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorConnectionLost);
}

TEST_F(HislipSession, NonFatalErrorFailsTheReadAndTheSessionGoesOn)
{
    FakeHislipPeer peer;
    FakeInstrument fake(
        [&](FakeInstrument& server)
        {
            ASSERT_TRUE(peer.Open(server));
            peer.ReadCommand();
            SendHislip(*peer.sync, MessageType::Error,
                       static_cast<std::uint8_t>(ErrorCode::UnrecognizedMessageType), 0,
                       "unrecognized message type");
            EXPECT_TRUE(peer.ServeDeviceClear());
            std::uint32_t id = 0;
            peer.ReadCommand(&id);
            peer.Answer("ok\n", id);
            peer.WaitForClose();
        },
        kServerScript);
    int conn = Open(fake);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorIo);
    EXPECT_NE(visa_.LastErrorText(conn).find("unrecognized message type"), std::string::npos);
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "ok\n");
    visa_.VisaCloseConn(conn);
}

TEST_F(HislipSession, RefusedOpeningsCarryTheirStatus)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeInstrument&)> script;
        ViStatus status;
    };
    const Case cases[] = {
        {"too many clients",
         [](FakeInstrument& server)
         {
             auto sync = server.Accept();
             ReadHislip(*sync);
             SendHislip(*sync, MessageType::FatalError,
                        static_cast<std::uint8_t>(FatalErrorCode::TooManyClients), 0, "full");
             sync->WaitForClose();
         },
         kErrorResourceBusy},
        {"no answer to Initialize",
         [](FakeInstrument& server)
         {
             auto sync = server.Accept();
             sync->WaitForClose();
         },
         kErrorResourceNotFound},
        {"a raw-socket instrument on the port",
         [](FakeInstrument& server)
         {
             auto sync = server.Accept();
             sync->ReadBytes(16);
             sync->Send("-113,\"Undefined header\"\n");
             sync->WaitForClose();
         },
         kErrorResourceNotFound},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeInstrument fake(c.script, kServerScript);
        int conn = 0;
        EXPECT_EQ(visa_.VisaOpenConn(fake.HislipResource(), 300, conn), c.status);
        EXPECT_EQ(visa_.VisaGetStatus(conn), c.status);
        EXPECT_FALSE(visa_.LastErrorText(conn).empty());
        visa_.VisaCloseConn(conn);
    }
}

TEST_F(HislipSession, MalformedOrOversizedMessagesEndTheSessionWithoutAllocating)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeHislipPeer&, std::uint32_t)> answer;
        ViStatus status;
        bool expectFatalFromClient;
    };
    const Case cases[] = {
        {"payload claim of 2^40 bytes",
         [](FakeHislipPeer& p, std::uint32_t id)
         {
             HeaderBytes h = EncodeHeader(MakeHeader(MessageType::DataEnd, 0, id, 1ull << 40));
             p.sync->Send(std::string(reinterpret_cast<const char*>(h.data()), h.size()));
         },
         kErrorIo, true},
        {"header without prologue",
         [](FakeHislipPeer& p, std::uint32_t)
         { p.sync->Send(std::string("XX\x07\x00garbagegarbage", 18)); },
         kErrorIo, true},
        {"closed in the middle of a message",
         [](FakeHislipPeer& p, std::uint32_t id)
         {
             HeaderBytes h = EncodeHeader(MakeHeader(MessageType::DataEnd, 0, id, 10));
             p.sync->Send(std::string(reinterpret_cast<const char*>(h.data()), h.size()) + "abc");
             p.sync->Close();
         },
         kErrorConnectionLost, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeHislipPeer peer;
        bool fatalFromClient = false;
        FakeInstrument fake(
            [&](FakeInstrument& server)
            {
                ASSERT_TRUE(peer.Open(server));
                std::uint32_t id = 0;
                peer.ReadCommand(&id);
                c.answer(peer, id);
                if (c.expectFatalFromClient)
                {
                    fatalFromClient = ReadHislip(*peer.sync).Is(MessageType::FatalError);
                }
                peer.WaitForClose();
            },
            kServerScript);
        int conn = Open(fake);
        std::string reply;
        EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), c.status);
        EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorConnectionLost);
        visa_.VisaCloseConn(conn);
        fake.Join();
        EXPECT_EQ(fatalFromClient, c.expectFatalFromClient);
    }
}

} // namespace
