// What a session does the same way over both transports: a time-out, an
// abort and a close from another thread end a wait in progress, and an
// instrument that goes away loses the connection. One suite, run over the raw
// socket and over HiSLIP, each against its scripted fake instrument.

#include "runtime/visa/HislipTransport.h"
#include "runtime/visa/VisaSessionManager.h"
#include "tests/visa/FakeHislipPeer.h"
#include "tests/visa/FakeInstrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Tollmark::Varnock::Runtime::Visa;
using VisaTest::FakeConnection;
using VisaTest::FakeHislipPeer;
using VisaTest::FakeInstrument;
using VisaTest::Signal;

namespace
{

// The instrument's side of one session, whatever the transport.
class Peer
{
public:
    virtual ~Peer() = default;
    // The next command, with its line feed; "" when the client went away.
    virtual std::string ReadCommand() = 0;
    // Answers the command read last.
    virtual void Answer(const std::string& text) = 0;
    // The instrument's part of the client's recovery after a wait it gave up.
    virtual void Recover() = 0;
    virtual void WaitForClose() = 0;
    // Goes away without a word.
    virtual void Close() = 0;
};

class RawPeer : public Peer
{
public:
    explicit RawPeer(FakeConnection& connection) : c_(connection) {}
    std::string ReadCommand() override { return c_.ReadLine(); }
    void Answer(const std::string& text) override { c_.Send(text); }
    void Recover() override {} // nothing to clear: a late answer is read and dropped
    void WaitForClose() override { c_.WaitForClose(); }
    void Close() override { c_.Close(); }

private:
    FakeConnection& c_;
};

class HislipPeer : public Peer
{
public:
    explicit HislipPeer(FakeHislipPeer& opened) : peer_(opened) {}
    std::string ReadCommand() override { return peer_.ReadCommand(&id_); }
    // In messages of at most the size the client announced, as an instrument sends.
    void Answer(const std::string& text) override
    {
        constexpr std::size_t kPiece = HislipTransport::kReceiveLimit;
        std::size_t at = 0;
        for (; text.size() - at > kPiece; at += kPiece)
            VisaTest::SendHislip(*peer_.sync, Tollmark::Varnock::Toolkit::Hislip::MessageType::Data,
                                 0, id_, text.substr(at, kPiece));
        peer_.Answer(text.substr(at), id_);
    }
    void Recover() override { EXPECT_TRUE(peer_.ServeDeviceClear()); }
    void WaitForClose() override { peer_.WaitForClose(); }
    void Close() override
    {
        peer_.sync->Close();
        peer_.async->Close();
    }

private:
    FakeHislipPeer& peer_;
    std::uint32_t id_ = 0;
};

using PeerScript = std::function<void(Peer&)>;

struct Transport
{
    const char* name;
    std::function<std::unique_ptr<FakeInstrument>(PeerScript)> start;
    std::function<std::string(const FakeInstrument&)> resource;
};

const Transport kTransports[] = {
    {"RawSocket",
     [](PeerScript script)
     {
         return std::make_unique<FakeInstrument>(FakeInstrument::Script(
             [script](FakeConnection& c)
             {
                 RawPeer peer(c);
                 script(peer);
             }));
     },
     [](const FakeInstrument& fake) { return fake.SocketResource(); }},
    {"Hislip",
     [](PeerScript script)
     {
         return std::make_unique<FakeInstrument>(FakeInstrument::ServerScript(
                                                     [script](FakeInstrument& server)
                                                     {
                                                         FakeHislipPeer opened;
                                                         ASSERT_TRUE(opened.Open(server));
                                                         HislipPeer peer(opened);
                                                         script(peer);
                                                     }),
                                                 0);
     },
     [](const FakeInstrument& fake) { return fake.HislipResource(); }},
};

class TransportBehaviour : public ::testing::TestWithParam<Transport>
{
protected:
    int Open(PeerScript script, int timeoutMs = 2000)
    {
        fake_ = GetParam().start(std::move(script));
        int conn = 0;
        EXPECT_EQ(visa_.VisaOpenConn(GetParam().resource(*fake_), timeoutMs, conn), kSuccess)
            << visa_.LastErrorText(conn);
        return conn;
    }

    // A query on another thread, with no time-out, that the instrument never
    // answers; returns once the instrument has the command.
    void StartEndlessQuery(int conn, Signal& arrived)
    {
        ASSERT_EQ(visa_.VisaConnSetAttr(conn, kAttrTimeoutValue, kTimeoutInfinite), kSuccess);
        waiter_ = std::thread(
            [this, conn]
            {
                std::string reply;
                endlessStatus_ = visa_.VisaQueryConn(conn, "MEAS?", reply, -1);
            });
        ASSERT_TRUE(arrived.Wait());
    }
    ViStatus EndOfEndlessQuery()
    {
        waiter_.join();
        return endlessStatus_;
    }

    VisaSessionManager visa_;
    std::unique_ptr<FakeInstrument> fake_;
    std::thread waiter_;
    ViStatus endlessStatus_ = kSuccess;

    ~TransportBehaviour() override
    {
        if (waiter_.joinable())
            waiter_.join();
    }
};

TEST_P(TransportBehaviour, ATimeOutSticksUntilResetAndTheSessionGoesOn)
{
    const int conn = Open(
        [](Peer& peer)
        {
            EXPECT_EQ(peer.ReadCommand(), "MEAS?\n"); // never answered
            peer.Recover();
            EXPECT_EQ(peer.ReadCommand(), "*IDN?\n");
            peer.Answer("idn\n");
            peer.WaitForClose();
        },
        200);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "MEAS?", reply, -1), kErrorTimeout);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorTimeout);
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "idn\n");
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorTimeout); // a success does not clear it
    visa_.VisaResetStatus(conn);
    EXPECT_EQ(visa_.VisaGetStatus(conn), kSuccess);
}

TEST_P(TransportBehaviour, AbortEndsAWaitAsATimeOutUntilItIsCleared)
{
    Signal queryArrived;
    const int conn = Open(
        [&](Peer& peer)
        {
            peer.ReadCommand();
            queryArrived.Raise();
            peer.Recover();
            // The raw socket still writes the command of a query made while
            // the abort holds (only its wait fails); HiSLIP sends nothing.
            std::string next = peer.ReadCommand();
            if (next == "DURING?\n")
                next = peer.ReadCommand();
            EXPECT_EQ(next, "*IDN?\n");
            peer.Answer("idn\n");
            peer.WaitForClose();
        });
    std::mutex logLock;
    std::vector<std::string> logged;
    visa_.SetLogger(
        [&](int, const std::string& text)
        {
            std::lock_guard hold(logLock);
            logged.push_back(text);
        });
    StartEndlessQuery(conn, queryArrived);
    visa_.Abort();
    EXPECT_EQ(EndOfEndlessQuery(), kErrorTimeout);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "DURING?", reply, -1), kErrorTimeout); // at once
    {
        // The cut wait says so once; the calls failing after it add nothing.
        std::lock_guard hold(logLock);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("further calls fail at once, unlogged"), std::string::npos)
            << logged[0];
    }
    visa_.ClearAbort();
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "idn\n");
    visa_.SetLogger(nullptr);
}

TEST_P(TransportBehaviour, CloseFromAnotherThreadEndsAWaitInProgress)
{
    Signal queryArrived;
    const int conn = Open(
        [&](Peer& peer)
        {
            peer.ReadCommand();
            queryArrived.Raise();
            peer.WaitForClose();
        });
    StartEndlessQuery(conn, queryArrived);
    EXPECT_EQ(visa_.VisaCloseConn(conn), kSuccess);
    EXPECT_EQ(EndOfEndlessQuery(), kErrorConnectionLost);
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorInvalidObject);
}

TEST_P(TransportBehaviour, AnInstrumentThatGoesAwayLosesTheConnection)
{
    const int conn = Open(
        [](Peer& peer)
        {
            peer.ReadCommand();
            peer.Close();
        });
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorConnectionLost);
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorConnectionLost);
    EXPECT_NE(visa_.LastErrorText(conn).find("closed"), std::string::npos)
        << visa_.LastErrorText(conn);
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorConnectionLost);
}

TEST_P(TransportBehaviour, ALongAnswerOfUnknownLengthArrivesWholeAndTheNextQueryGetsItsOwn)
{
    // Past the size from which the answer gets all its room at once, and not
    // a multiple of any read piece.
    std::string dump(3u << 20 | 12345, ' ');
    for (std::size_t i = 0; i < dump.size(); ++i)
        dump[i] = static_cast<char>('!' + (i * 131 + (i >> 11)) % 90);
    dump += '\n';
    const int conn = Open(
        [&dump](Peer& peer)
        {
            EXPECT_EQ(peer.ReadCommand(), "TRAC:DUMP?\n");
            peer.Answer(dump);
            EXPECT_EQ(peer.ReadCommand(), "*IDN?\n");
            peer.Answer("idn\n");
            peer.WaitForClose();
        });
    std::string reply;
    ASSERT_EQ(visa_.VisaQueryConn(conn, "TRAC:DUMP?", reply, -1), kSuccess);
    EXPECT_EQ(reply.size(), dump.size());
    EXPECT_TRUE(reply == dump);
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "idn\n");
}

INSTANTIATE_TEST_SUITE_P(BothTransports, TransportBehaviour, ::testing::ValuesIn(kTransports),
                         [](const ::testing::TestParamInfo<Transport>& info)
                         { return std::string(info.param.name); });

} // namespace
