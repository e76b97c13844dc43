// The session rules over a raw socket, against scripted fake instruments.

#include "runtime/visa/VisaSessionManager.h"
#include "tests/visa/FakeInstrument.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Tollmark::Varnock::Runtime::Visa;
using VisaTest::FakeConnection;
using VisaTest::FakeInstrument;
using VisaTest::Signal;

namespace
{

// Answers each line with the text the table gives for it, until the client
// closes; lines the table does not know are recorded and not answered.
FakeInstrument::Script Answering(std::vector<std::pair<std::string, std::string>> answers,
                                 std::vector<std::string>* received = nullptr)
{
    // The table is moved into the script, which can then outlive this call. The list of received
    // lines is only pointed to, so the caller must keep it alive for as long as the fake runs.
    return [answers = std::move(answers), received](FakeConnection& c)
    {
        for (;;)
        {
            std::string line = c.ReadLine();
            // An empty string means the client has closed. A blank line still holds its line feed
            // and is recorded like any other.
            if (line.empty())
            {
                return;
            }
            if (received != nullptr)
            {
                received->push_back(line);
            }
            for (const auto& [query, answer] : answers)
            {
                if (line == query)
                {
                    // The first matching entry wins. Answers are sent exactly as the table gives
                    // them, so each entry must bring its own line feed.
                    c.Send(answer);
                    break;
                }
            }
        }
    };
}

class RawSession : public ::testing::Test
{
protected:
    int Open(const FakeInstrument& fake, int timeoutMs = 2000)
    {
        int conn = 0;
        EXPECT_EQ(visa_.VisaOpenConn(fake.SocketResource(), timeoutMs, conn), kSuccess)
            << visa_.LastErrorText(conn);
        return conn;
    }
    VisaSessionManager visa_;
};

// Finds a loopback port on which nothing listens. Port 0 in the zeroed address lets the system
// choose one, getsockname reads the choice back, and closing the socket frees it, so a connection
// attempt there is refused.
std::uint16_t UnusedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

TEST_F(RawSession, QueryKeepsTheLineFeedAndWritesEndWithOne)
{
    std::vector<std::string> received;
    {
        FakeInstrument fake(Answering({{"*IDN?\n", "Maker,ZR9,100,2.30\n"}}, &received));
        int conn = Open(fake);
        std::string reply;
        EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, 1024), kSuccess);
        EXPECT_EQ(reply, "Maker,ZR9,100,2.30\n");
        // The final line feed is block data: the terminator still follows.
        EXPECT_EQ(visa_.VisaWriteConn(conn, "MMEM:DATA 'f', #13ab\n", -1), kSuccess);
        EXPECT_EQ(visa_.VisaWriteConn(conn, "RAWxx", 3), kSuccess); // as given
        EXPECT_EQ(visa_.VisaWriteConn(conn, "\n", 1), kSuccess);
        EXPECT_EQ(visa_.VisaGetResource(conn), fake.SocketResource());
        EXPECT_EQ(visa_.VisaCloseConn(conn), kSuccess);
    }
    EXPECT_EQ(received,
              (std::vector<std::string>{"*IDN?\n", "MMEM:DATA 'f', #13ab\n", "\n", "RAW\n"}));
}

TEST_F(RawSession, ModeCapsTheAnswerAndTheRestIsDropped)
{
    FakeInstrument fake(Answering({{"LONG?\n", "ABCDEFGHIJ\n"}, {"NEXT?\n", "next\n"}}));
    int conn = Open(fake);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "LONG?", reply, 4), kSuccess);
    EXPECT_EQ(reply, "ABCD");
    EXPECT_EQ(visa_.VisaQueryConn(conn, "NEXT?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "next\n");
    EXPECT_EQ(visa_.VisaWriteConn(conn, "LONG?", -1), kSuccess);
    EXPECT_EQ(visa_.VisaReadConn(conn, reply, -1), kSuccess);
    EXPECT_EQ(reply, "ABCDEFGHIJ\n");
}

// A maxLength of 0 sets no cap. The expected data is compared only when the status is success, so
// the rows that fail leave it empty.
struct BlockCase
{
    const char* name;
    std::string answer;
    int maxLength;
    std::string data;
    ViStatus status;
};

TEST_F(RawSession, BinaryBlocksAndTheNextAnswerStaysInStep)
{
    // Larger than one receive into the caller's string: bytes of every value.
    std::string large(1000003, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 + (i >> 9));
    const BlockCase cases[] = {
        {"larger than a receive", "#71000003" + large + "\n", 0, large, kSuccess},
        {"larger than a receive, capped", "#71000003" + large + "\n", 300001,
         large.substr(0, 300001), kSuccess},
        {"definite", "#15hello\n", 0, "hello", kSuccess},
        {"line feeds inside", std::string("#210ab\ncd\n\nef\n\n", 15), 0, "ab\ncd\n\nef\n",
         kSuccess},
        {"bytes of every value", std::string("#14\0\xff\n\x80\n", 8), 0,
         std::string("\0\xff\n\x80", 4), kSuccess},
        {"empty", "#10\n", 0, "", kSuccess},
        {"capped", "#15hello\n", 3, "hel", kSuccess},
        {"indefinite", "#0abc\n", 0, "abc", kSuccess},
        {"not a block", "1.5,2.5\n", 0, "1.5,2.5\n", kSuccess},
        {"bad length digit", "#x12\n", 0, "", kErrorIo},
        {"bad length", "#2a5hello\n", 0, "", kErrorIo},
    };
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeInstrument fake(Answering({{"TRAC?\n", c.answer}, {"NEXT?\n", "next\n"}}));
        int conn = Open(fake);
        std::string data;
        ASSERT_EQ(visa_.VisaWriteConn(conn, "TRAC?", -1), kSuccess);
        EXPECT_EQ(visa_.VisaReadConnBinary(conn, c.maxLength, data), c.status);
        if (c.status == kSuccess)
        {
            EXPECT_EQ(data, c.data);
        }
        std::string reply;
        EXPECT_EQ(visa_.VisaQueryConn(conn, "NEXT?", reply, -1), kSuccess);
        EXPECT_EQ(reply, "next\n");
        visa_.VisaCloseConn(conn);
    }
}

TEST_F(RawSession, ABlockShorterThanItsHeaderTimesOutOrLosesTheConnection)
{
    // A header that lies (the bytes never come) times out; a huge claim
    // allocates nothing up front.
    for (const char* lie : {"#19abc", "#9999999999abc"})
    {
        SCOPED_TRACE(lie);
        FakeInstrument fake(
            [lie](FakeConnection& c)
            {
                c.ReadLine();
                c.Send(lie);
                c.WaitForClose();
            });
        int conn = Open(fake, 200);
        std::string data;
        visa_.VisaWriteConn(conn, "TRAC?", -1);
        EXPECT_EQ(visa_.VisaReadConnBinary(conn, 0, data), kErrorTimeout);
        visa_.VisaCloseConn(conn);
    }
    FakeInstrument cut(
        [](FakeConnection& c)
        {
            c.ReadLine();
            c.Send("#15he");
            c.Close();
        });
    int conn = Open(cut);
    std::string data;
    visa_.VisaWriteConn(conn, "TRAC?", -1);
    EXPECT_EQ(visa_.VisaReadConnBinary(conn, 0, data), kErrorConnectionLost);
}

TEST_F(RawSession, FailedOpenYieldsAConnectionCarryingTheFailure)
{
    int conn = 0;
    std::string resource = "TCPIP::127.0.0.1::" + std::to_string(UnusedPort()) + "::SOCKET";
    EXPECT_EQ(visa_.VisaOpenConn(resource, 500, conn), kErrorResourceNotFound);
    EXPECT_GT(conn, 0);
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorResourceNotFound);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "*IDN?", reply, -1), kErrorResourceNotFound);
    EXPECT_EQ(visa_.VisaGetResource(conn), resource);
    EXPECT_EQ(visa_.VisaCloseConn(conn), kSuccess);
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorInvalidObject);
    EXPECT_EQ(visa_.VisaCloseConn(conn), kErrorInvalidObject);
    EXPECT_EQ(visa_.VisaWriteConn(conn, "*RST", -1), kErrorInvalidObject);

    int bad = 0;
    EXPECT_EQ(visa_.VisaOpenConn("TCPIP::1.2.3.4::SOCKET", 500, bad), kErrorInvalidResourceName);
    EXPECT_NE(bad, conn);
    EXPECT_EQ(visa_.VisaGetStatus(bad), kErrorInvalidResourceName);
    EXPECT_NE(visa_.LastErrorText(bad).find("port"), std::string::npos);
}

TEST_F(RawSession, EveryFailureReachesTheLoggerWhichMayCallBack)
{
    std::vector<std::string> logged;
    visa_.SetLogger(
        [&](int conn, const std::string& text)
        {
            logged.push_back(text);
            EXPECT_LT(visa_.VisaGetStatus(conn), 0); // no deadlock: called outside the locks
        });
    int conn = 0;
    std::string resource = "TCPIP::127.0.0.1::" + std::to_string(UnusedPort()) + "::SOCKET";
    visa_.VisaOpenConn(resource, 500, conn);
    std::string reply;
    visa_.VisaQueryConn(conn, "*IDN?", reply, -1);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("VisaOpenConn"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("VI_ERROR_RSRC_NFOUND"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("VisaQueryConn"), std::string::npos) << logged[1];
    visa_.SetLogger(nullptr);
}

TEST_F(RawSession, OptionsAreAskedOnce)
{
    std::vector<std::string> received;
    {
        FakeInstrument fake(Answering({{"*OPT?\n", "Q27,q63, H32 ,\"B4\"\n"}}, &received));
        int conn = Open(fake);
        EXPECT_TRUE(visa_.VisaCheckOption(conn, "Q27"));
        EXPECT_TRUE(visa_.VisaCheckOption(conn, "Q63"));
        EXPECT_TRUE(visa_.VisaCheckOption(conn, "h32"));
        EXPECT_TRUE(visa_.VisaCheckOption(conn, "B4"));
        EXPECT_FALSE(visa_.VisaCheckOption(conn, "Q2"));
        EXPECT_FALSE(visa_.VisaCheckOption(conn, "H31"));
        visa_.VisaCloseConn(conn);
    }
    EXPECT_EQ(received, std::vector<std::string>{"*OPT?\n"});

    FakeInstrument none(Answering({{"*OPT?\n", "0\n"}}));
    int conn = Open(none);
    EXPECT_FALSE(visa_.VisaCheckOption(conn, "0"));
}

TEST_F(RawSession, ErrorQueueIsSavedUntilCodeZeroAndHandedOutOnce)
{
    FakeInstrument fake(
        [](FakeConnection& c)
        {
            const char* answers[] = {"-113,\"Undefined header\"\n", "+0,\"No error\"\n",
                                     "-222,\"Data out of range\"\n", "0,\"No error\"\n"};
            for (const char* a : answers)
            {
                EXPECT_EQ(c.ReadLine(), "SYST:ERR?\n");
                c.Send(a);
            }
            c.WaitForClose();
        });
    int conn = Open(fake);
    EXPECT_EQ(visa_.VisaSaveErrorQueue(conn), 1);
    EXPECT_EQ(visa_.VisaSaveErrorQueue(conn), 2); // nothing lost between saves
    EXPECT_EQ(visa_.VisaGetSavedErrors(conn, 30), "-113,\"Undefined header\"");
    EXPECT_EQ(visa_.VisaGetSavedErrors(conn, -1), "-222,\"Data out of range\"");
    EXPECT_EQ(visa_.VisaGetSavedErrors(conn, -1), "");
}

TEST_F(RawSession, ErrorQueueThatNeverEmptiesIsBounded)
{
    int queries = 0;
    {
        FakeInstrument fake(
            [&queries](FakeConnection& c)
            {
                while (c.ReadLine() == "SYST:ERR?\n")
                {
                    ++queries;
                    c.Send("-350,\"Queue overflow\"\n");
                }
            });
        int conn = Open(fake);
        EXPECT_EQ(visa_.VisaSaveErrorQueue(conn), 100);
        std::string saved = visa_.VisaGetSavedErrors(conn, -1);
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 99);
        visa_.VisaCloseConn(conn);
    }
    EXPECT_EQ(queries, 100);
}

TEST_F(RawSession, WriteAndWaitSendsTheCommandWithOpcQuery)
{
    std::vector<std::string> received;
    {
        FakeInstrument fake(Answering({{"SYST:PRES;*OPC?\n", "1\n"},
                                       {"INST:SEL SAN;*OPC?\n", "+1\n"},
                                       {"*OPC?\n", "1\n"},
                                       {"BAD;*OPC?\n", "0\n"}},
                                      &received));
        int conn = Open(fake);
        EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, "SYST:PRES;", 2000, false), kSuccess);
        EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, "INST:SEL SAN", 2000, false), kSuccess);
        EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, "", 2000, false), kSuccess);
        EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, "BAD", 2000, false), kErrorIo);
        visa_.VisaCloseConn(conn);
    }
    EXPECT_EQ(received.size(), 4u);
}

// With TCP_NODELAY every send is a segment: a message and its end sent apart
// wake the instrument twice.
TEST_F(RawSession, AMessageAndItsEndLeaveInOneSegment)
{
    const std::string block = "MMEM:DATA 'f.bin',#520000" + std::string(20000, 'x');
    const struct
    {
        const char* what;
        std::string message;
        bool waitTillDone;
        std::string arrives;
    } cases[] = {
        {"a text", "SYST:PRES", false, "SYST:PRES\n"},
        {"a text with its *OPC? query", "INIT:IMM", true, "INIT:IMM;*OPC?\n"},
        {"a definite-length block", block, false, block + "\n"},
    };
    for (const auto& c : cases)
    {
        std::string received;
        unsigned segments = 0;
        {
            FakeInstrument fake(
                [&](FakeConnection& conn)
                {
                    received = conn.ReadBytes(c.arrives.size());
                    segments = conn.DataSegmentsIn();
                    if (c.waitTillDone)
                    {
                        conn.Send("1\n");
                    }
                    conn.WaitForClose();
                });
            int conn = Open(fake);
            if (c.waitTillDone)
            {
                EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, c.message, 2000, false), kSuccess);
            }
            else
            {
                EXPECT_EQ(visa_.VisaWriteConn(conn, c.message, -1), kSuccess);
            }
            visa_.VisaCloseConn(conn);
        }
        EXPECT_EQ(received, c.arrives) << c.what;
        EXPECT_EQ(segments, 1u) << c.what;
    }
}

TEST_F(RawSession, WriteAndWaitTimesOutUnlessToldToWaitForever)
{
    Signal answerNow;
    FakeInstrument fake(
        [&answerNow](FakeConnection& c)
        {
            c.ReadLine(); // not answered: times out
            c.ReadLine();
            answerNow.Wait(); // answered once the client has waited past every timeout
            c.Send("1\n");
            c.WaitForClose();
        });
    int conn = Open(fake, 100);
    EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, "INIT:IMM", 100, false), kErrorTimeout);
    std::thread release(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            answerNow.Raise();
        });
    EXPECT_EQ(visa_.VisaWriteAndWaitTillDone(conn, "INIT:IMM", 100, true), kSuccess);
    release.join();
}

TEST_F(RawSession, TimeoutAttribute)
{
    FakeInstrument fake(Answering({}));
    int conn = Open(fake, 3500);
    unsigned long long value = 0;
    EXPECT_EQ(visa_.VisaConnGetAttr(conn, kAttrTimeoutValue, value), kSuccess);
    EXPECT_EQ(value, 3500u);
    EXPECT_EQ(visa_.VisaConnSetAttr(conn, kAttrTimeoutValue, 5000), kSuccess);
    EXPECT_EQ(visa_.VisaConnGetAttr(conn, kAttrTimeoutValue, value), kSuccess);
    EXPECT_EQ(value, 5000u);
    EXPECT_EQ(visa_.VisaConnGetAttr(conn, kAttrTermChar, value), kSuccess);
    EXPECT_EQ(value, '\n');
    EXPECT_EQ(visa_.VisaConnGetAttr(conn, 0x3FFF0001u, value), kErrorAttributeNotSupported);
    EXPECT_EQ(visa_.VisaGetStatus(conn), kErrorAttributeNotSupported);
    EXPECT_EQ(visa_.VisaGetSession(conn), conn);
    EXPECT_EQ(visa_.VisaGetSession(conn + 100), 0);
}

TEST_F(RawSession, BufferReadOutTakesWhatNobodyRead)
{
    FakeInstrument fake(Answering({{"TWO?\n", "one\ntwo\n"}}));
    int conn = Open(fake);
    std::string reply;
    EXPECT_EQ(visa_.VisaQueryConn(conn, "TWO?", reply, -1), kSuccess);
    EXPECT_EQ(reply, "one\n");
    int size = 0;
    for (int attempt = 0; attempt < 500 && size < 4; ++attempt)
    {
        size = visa_.VisaGetBufferSize(conn);
        if (size < 4)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(size, 4);
    EXPECT_EQ(visa_.VisaGetBuffer(conn, size), "two\n");
    EXPECT_EQ(visa_.VisaGetBufferSize(conn), 0);
}

} // namespace
