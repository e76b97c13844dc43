// The one wait loop of a VISA socket as each direction uses it: what an
// abort, a silent peer and a peer that closes do to a send and a receive.

#include "runtime/visa/TcpSocket.h"
#include "tests/visa/FakeInstrument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace Tollmark::Varnock::Runtime::Visa;
using VisaTest::FakeConnection;
using VisaTest::FakeInstrument;
using VisaTest::Signal;

namespace
{

enum class Peer
{
    SendsALine, // "x\n", then waits for the close
    Silent,     // sends nothing, waits for the close
    Closes,     // goes away at once
};

struct Case
{
    const char* name;
    Peer peer;
    bool abortFirst;
    bool send; // SendAll("ping\n"), else Fill()
    ViStatus status;
    const char* lastError; // "" on success
};

// A send goes on while an abort holds until the socket would block; a
// receive ends at once, even with bytes waiting.
const Case kCases[] = {
    {"AbortedReceiveWithBytesWaiting", Peer::SendsALine, true, false, kErrorTimeout,
     "read aborted"},
    {"AbortedSendStillSends", Peer::Silent, true, true, kSuccess, ""},
    {"ReceiveFromASilentPeerTimesOut", Peer::Silent, false, false, kErrorTimeout, "read timed out"},
    {"ReceiveFromAPeerThatClosed", Peer::Closes, false, false, kErrorConnectionLost,
     "the instrument closed the connection"},
    {"ReceiveOfALine", Peer::SendsALine, false, false, kSuccess, ""},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class TcpSocketWait : public ::testing::TestWithParam<Case>
{
};

TEST_P(TcpSocketWait, EndsAsItsDirectionSays)
{
    const Case& c = GetParam();
    Signal sent;
    std::string received;
    FakeInstrument instrument(
        [&](FakeConnection& connection)
        {
            if (c.peer == Peer::SendsALine)
                connection.Send("x\n");
            sent.Raise();
            if (c.peer == Peer::Closes)
            {
                connection.Close();
                return;
            }
            if (c.send)
                received = connection.ReadLine();
            connection.WaitForClose();
        });
    AbortSignal abort;
    {
        TcpSocket socket(abort);
        std::string error;
        ASSERT_EQ(socket.Connect("127.0.0.1", instrument.Port(), Deadline::AfterMs(5000), error),
                  kSuccess)
            << error;
        ASSERT_TRUE(sent.Wait());
        if (c.abortFirst)
            abort.Raise();
        const ViStatus status =
            c.send ? socket.SendAll("ping\n", Deadline::AfterMs(5000))
                   : socket.Fill(Deadline::AfterMs(c.status == kErrorTimeout ? 50 : 5000));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(status == kSuccess ? std::string() : socket.LastError(), c.lastError);
        if (c.abortFirst && !c.send)
        {
            abort.Clear(); // the bytes stay for the next receive
            ASSERT_EQ(socket.Fill(Deadline::AfterMs(5000)), kSuccess);
        }
        if (c.peer == Peer::SendsALine)
        {
            EXPECT_EQ(socket.Buffered(), "x\n");
        }
    }
    instrument.Join();
    if (c.send)
    {
        EXPECT_EQ(received, "ping\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, TcpSocketWait, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.name); });

} // namespace
