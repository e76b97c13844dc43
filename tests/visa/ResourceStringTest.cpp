#include "runtime/visa/ResourceString.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Runtime::Visa;

namespace
{

struct Good
{
    const char* text;
    TransportKind kind;
    int board;
    const char* host;
    int port;
    const char* subAddress;
};

const Good kGood[] = {
    {"TCPIP::192.168.1.5::5025::SOCKET", TransportKind::RawSocket, 0, "192.168.1.5", 5025, ""},
    {"TCPIP0::10.0.0.1::5025::SOCKET", TransportKind::RawSocket, 0, "10.0.0.1", 5025, ""},
    {"tcpip3::analyzer.lab::5025::socket", TransportKind::RawSocket, 3, "analyzer.lab", 5025, ""},
    {"  TCPIP::host::1::SOCKET  ", TransportKind::RawSocket, 0, "host", 1, ""},
    {"TCPIP::[::1]::5025::SOCKET", TransportKind::RawSocket, 0, "::1", 5025, ""},
    {"TCPIP::10.0.0.1::hislip0", TransportKind::Hislip, 0, "10.0.0.1", 4880, "hislip0"},
    {"TCPIP::10.0.0.1::hislip0::INSTR", TransportKind::Hislip, 0, "10.0.0.1", 4880, "hislip0"},
    {"TCPIP1::10.0.0.1::HISLIP2::instr", TransportKind::Hislip, 1, "10.0.0.1", 4880, "HISLIP2"},
    {"TCPIP::localhost::hislip0,4999::INSTR", TransportKind::Hislip, 0, "localhost", 4999,
     "hislip0"},
    {"TCPIP::localhost::hislip0,4999", TransportKind::Hislip, 0, "localhost", 4999, "hislip0"},
};

TEST(ResourceString, AcceptsVisaForms)
{
    for (const Good& c : kGood)
    {
        SCOPED_TRACE(c.text);
        ParsedResource r = ParseResource(c.text);
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.address.kind, c.kind);
        EXPECT_EQ(r.address.board, c.board);
        EXPECT_EQ(r.address.host, c.host);
        EXPECT_EQ(r.address.port, c.port);
        EXPECT_EQ(r.address.subAddress, c.subAddress);
    }
}

struct Bad
{
    const char* text;
    ViStatus status;
};

const Bad kBad[] = {
    {"", kErrorInvalidResourceName},
    {"   ", kErrorInvalidResourceName},
    {"TCPIP::10.0.0.1::SOCKET", kErrorInvalidResourceName},        // no port
    {"TCPIP::10.0.0.1::0::SOCKET", kErrorInvalidResourceName},     // port 0
    {"TCPIP::10.0.0.1::65536::SOCKET", kErrorInvalidResourceName}, // port too large
    {"TCPIP::10.0.0.1::50x5::SOCKET", kErrorInvalidResourceName},
    {"TCPIP::10.0.0.1::5025", kErrorInvalidResourceName},          // SOCKET missing
    {"TCPIPx::10.0.0.1::5025::SOCKET", kErrorInvalidResourceName}, // bad board
    {"TCPIP::::5025::SOCKET", kErrorInvalidResourceName},          // no host
    {"TCPIP::host name::5025::SOCKET", kErrorInvalidResourceName},
    {"TCPIP::10.0.0.1::hislip", kErrorInvalidResourceName}, // no number
    {"TCPIP::10.0.0.1::hislip0,::INSTR", kErrorInvalidResourceName},
    {"TCPIP::10.0.0.1::hislip0,99999::INSTR", kErrorInvalidResourceName},
    {"TCPIP::10.0.0.1::hislip0::INSTR::extra", kErrorInvalidResourceName},
    {"sim", kErrorInvalidResourceName},
    {"TCPIP::10.0.0.1::INSTR", kErrorResourceNotFound}, // VXI-11 inst0
    {"TCPIP::10.0.0.1::inst0::INSTR", kErrorResourceNotFound},
    {"GPIB0::20::INSTR", kErrorResourceNotFound},
    {"USB::0x1234::0x5678::SN::INSTR", kErrorResourceNotFound},
};

TEST(ResourceString, RefusesEverythingElseWithAText)
{
    for (const Bad& c : kBad)
    {
        SCOPED_TRACE(c.text);
        ParsedResource r = ParseResource(c.text);
        EXPECT_EQ(r.status, c.status) << r.error;
        EXPECT_FALSE(r.error.empty());
    }
}

} // namespace
