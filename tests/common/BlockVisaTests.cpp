#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace Tollmark::Varnock;
using Testing::BlockWithFake;
using Strings = std::vector<std::string>;

namespace
{

struct OpenCase
{
    std::string resource;
    std::string resourcePart;
    std::string timeout;
    bool warns;
};

void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.resource;
}

class VisaOpenTimeout : public testing::TestWithParam<OpenCase>
{
};

TEST_P(VisaOpenTimeout, SuffixGivesTheTimeoutOrTheDefaultWithAWarning)
{
    const auto& c = GetParam();
    BlockWithFake fixture;
    int conn = 0;
    EXPECT_EQ(fixture.block->VisaOpen(c.resource, &conn), 0);
    EXPECT_EQ(conn, 1);
    const auto opens = fixture.runtime->CallsNamed("VisaOpenConn");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args, (Strings{c.resourcePart, c.timeout}));
    const Strings warning = {"Visa Timeout value can not be set, default value is used '2000'. "
                             "Resource String in the wrong format " +
                             c.resource + "."};
    EXPECT_EQ(fixture.runtime->ConsoleTexts(), c.warns ? warning : Strings{});
}

INSTANTIATE_TEST_SUITE_P(
    Resources, VisaOpenTimeout,
    testing::Values(OpenCase{"TCPIP::127.0.0.1::hislip0::INSTR", "TCPIP::127.0.0.1::hislip0::INSTR",
                             "2000", false},
                    OpenCase{"TCPIP::sim::INSTR/5000", "TCPIP::sim::INSTR", "5000", false},
                    OpenCase{"TCPIP::sim::INSTR/250ms", "TCPIP::sim::INSTR", "250", false},
                    OpenCase{"TCPIP::sim::INSTR/abc", "TCPIP::sim::INSTR", "2000", true},
                    OpenCase{"TCPIP::sim::INSTR/", "TCPIP::sim::INSTR", "2000", true},
                    OpenCase{"TCPIP::sim::INSTR/0", "TCPIP::sim::INSTR", "2000", true},
                    OpenCase{"TCPIP::sim::INSTR/-5", "TCPIP::sim::INSTR", "2000", true},
                    OpenCase{"TCPIP::sim::INSTR/99999999999", "TCPIP::sim::INSTR", "2000", true},
                    OpenCase{"a/100%s/7", "a", "100", false}));

TEST(VisaOpen, WarningFollowsTheConsoleFilter)
{
    BlockWithFake fixture({.logLevel = 0});
    int conn = 0;
    fixture.block->VisaOpen("sim/x", &conn);
    EXPECT_TRUE(fixture.runtime->ConsoleTexts().empty());
    EXPECT_EQ(fixture.runtime->CountOf("VisaOpenConn"), 1u);
}

TEST(VisaOpen, AlwaysAsksTheRuntimeAndReturnsItsStatus)
{
    BlockWithFake fixture({.emulation = true});
    fixture.runtime->QueueStatus("VisaOpenConn", static_cast<int>(0xBFFF0011));
    fixture.runtime->SetNextConnId(9);
    int conn = 0;
    EXPECT_EQ(fixture.block->VisaOpen("nowhere", &conn), static_cast<int>(0xBFFF0011));
    EXPECT_EQ(conn, 9);
}

TEST(VisaClose, ClearsTheStandardConnectionWhicheverIsClosed)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    block.VisaStdSetConnId(4);
    EXPECT_EQ(block.VisaClose(7), 0);
    EXPECT_EQ(block.VisaStdGetConnId(), 0);
    EXPECT_EQ(fixture.runtime->CallsNamed("VisaCloseConn")[0].args, Strings{"7"});
}

TEST(VisaForwarding, OperationsReachTheRuntimeWithTheirArguments)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    auto& runtime = *fixture.runtime;
    runtime.SetAnswer("*IDN?", "ZR9,1234,2.30\n");
    runtime.SetAnswer("FREQ?", "1e9\n");
    runtime.SetSavedErrors("-113,\"Undefined header\"");
    runtime.SetAttribute(0x3FFF001A, 5000);
    runtime.AddOption("Q27");
    runtime.SetBinaryAnswer({'a', '\0', 'b'});

    std::string reply;
    EXPECT_EQ(block.VisaQuery(3, "*IDN?", reply, 1024, "unused"), 0);
    EXPECT_EQ(reply, "ZR9,1234,2.30\n");
    EXPECT_EQ(block.VisaWrite(3, "FREQ?"), 0);
    EXPECT_EQ(block.VisaRead(3, reply, -1, "unused"), 0);
    EXPECT_EQ(reply, "1e9\n");
    EXPECT_EQ(block.VisaWriteBinary(3, "xy\0z", 4), 0);
    EXPECT_EQ(block.VisaWriteAndWaitTillDone(3, "", 5000, true), 0);
    EXPECT_TRUE(block.VisaCheckOption(3, "Q27", false));
    EXPECT_FALSE(block.VisaCheckOption(3, "Q63", true));
    std::string errors;
    block.VisaGetSavedErrors(3, errors, 7, "unused");
    EXPECT_EQ(errors, "-113,\"Undefined header\"");
    EXPECT_EQ(block.VisaSaveErrorQueue(3), 0);
    unsigned long long value = 0;
    EXPECT_EQ(block.VisaGetAttr(3, 0x3FFF001A, &value, 1), 0);
    EXPECT_EQ(value, 5000u);
    EXPECT_EQ(block.VisaSetAttr(3, 0x3FFF001A, 3000), 0);
    EXPECT_EQ(block.VisaGetSession(3), 3);
    int length = 16;
    char* data = nullptr;
    EXPECT_EQ(block.VisaReadBinary(3, &length, data, nullptr, 0), 0);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::string(data, 3), std::string("a\0b", 3));
    delete[] data;

    EXPECT_EQ(runtime.CallsNamed("VisaQueryConn")[0].args, (Strings{"3", "*IDN?", "1024"}));
    EXPECT_EQ(runtime.CallsNamed("VisaReadConn")[0].args, (Strings{"3", "-1"}));
    const auto writes = runtime.CallsNamed("VisaWriteConn");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].args, (Strings{"3", "FREQ?", "-1"}));
    EXPECT_EQ(writes[1].args, (Strings{"3", std::string("xy\0z", 4), "4"}));
    EXPECT_EQ(runtime.CallsNamed("VisaWriteAndWaitTillDone")[0].args,
              (Strings{"3", "", "5000", "true"}));
    EXPECT_EQ(runtime.CallsNamed("VisaGetSavedErrors")[0].args, (Strings{"3", "7"}));
    EXPECT_EQ(runtime.CallsNamed("VisaConnSetAttr")[0].args,
              (Strings{"3", std::to_string(0x3FFF001A), "3000"}));
    EXPECT_EQ(runtime.CallsNamed("VisaReadConnBinary")[0].args, (Strings{"3", "16"}));
    EXPECT_EQ(runtime.CountOf("GetGlobalScpiDebugLevel"), 0u);
}

TEST(VisaForwarding, StatusAndResourceComeFromTheRuntime)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    int conn = 0;
    block.VisaOpen("TCPIP::sim::INSTR/3000", &conn);
    fixture.runtime->QueueStatus("VisaWriteConn", -1073807339);
    block.VisaWrite(conn, "BAD");
    EXPECT_EQ(block.VisaGetStatus(conn, 0), -1073807339);
    block.VisaResetStatus(conn);
    EXPECT_EQ(block.VisaGetStatus(conn, -5), 0);
    std::string resource;
    block.VisaGetResource(conn, resource, "unused");
    EXPECT_EQ(resource, "TCPIP::sim::INSTR");
}

TEST(VisaEmulation, AnswersLocallyWithoutInstrumentCalls)
{
    BlockWithFake fixture({.emulation = true});
    auto& block = *fixture.block;
    std::string reply = "old";
    EXPECT_EQ(block.VisaGetStatus(1, -42), -42);
    EXPECT_EQ(block.VisaWrite(1, "*RST"), 0);
    EXPECT_EQ(block.VisaWriteBinary(1, "abc", 3), 0);
    EXPECT_EQ(block.VisaRead(1, reply, 1024, "emulated read"), 0);
    EXPECT_EQ(reply, "emulated read");
    EXPECT_EQ(block.VisaQuery(1, "*IDN?", reply, 1024, "ZR9,0,0"), 0);
    EXPECT_EQ(reply, "ZR9,0,0");
    EXPECT_EQ(block.VisaWriteAndWaitTillDone(1, "INIT;*OPC?", 100, false), 0);
    EXPECT_TRUE(block.VisaCheckOption(1, "Q27", true));
    EXPECT_FALSE(block.VisaCheckOption(1, "Q27", false));
    std::string errors;
    block.VisaGetSavedErrors(1, errors, 0, "0,\"No error\"");
    EXPECT_EQ(errors, "0,\"No error\"");
    EXPECT_EQ(block.VisaSaveErrorQueue(1), 0);
    std::string resource;
    block.VisaGetResource(1, resource, "emulated resource");
    EXPECT_EQ(resource, "emulated resource");
    EXPECT_EQ(block.VisaSetAttr(1, 1, 2), 0);
    unsigned long long value = 0;
    EXPECT_EQ(block.VisaGetAttr(1, 1, &value, 77), 0);
    EXPECT_EQ(value, 77u);
    char emulationData[] = {'d', 'a', 't'};
    char* data = nullptr;
    int length = 0;
    EXPECT_EQ(block.VisaReadBinary(1, &length, data, emulationData, 3), 0);
    EXPECT_EQ(data, emulationData);
    EXPECT_EQ(length, 3);

    // Debug level 0: the only runtime calls are the debug-level questions.
    for (const auto& name : fixture.runtime->CallNames())
        EXPECT_EQ(name, "GetGlobalScpiDebugLevel");
    EXPECT_EQ(fixture.runtime->CountOf("GetGlobalScpiDebugLevel"), 7u);
}

TEST(VisaEmulation, DebugLevelOneLogsWhatWouldBeSent)
{
    BlockWithFake fixture({.emulation = true});
    auto& block = *fixture.block;
    block.SetGlobalScpiDebugLevel(1);
    std::string reply;
    const std::string longCommand = "SENS:FREQ:CENT 1950000000;*OPC?";
    block.VisaWrite(1, "*RST");
    block.VisaWriteBinary(1, "abcdef", 3);
    block.VisaRead(1, reply, 0, "r1");
    block.VisaQuery(1, "*IDN?", reply, 0, "ZR9");
    block.VisaWriteAndWaitTillDone(1, longCommand, 100, true);
    std::string errors;
    block.VisaGetSavedErrors(1, errors, 0, "none");
    char* data = nullptr;
    int length = 0;
    block.VisaReadBinary(1, &length, data, nullptr, 0);
    block.VisaCheckOption(1, "Q27", true);
    block.VisaGetStatus(1, 0);

    EXPECT_EQ(fixture.runtime->ExecutionTexts(),
              (Strings{"Emulation mode write: *RST", "Emulation mode write: abc",
                       "Emulation mode read: r1", "Emulation mode write: *IDN?",
                       "Emulation mode read: ZR9", "Emulation mode write: " + longCommand,
                       "Emulation mode read: none", "Emulation mode read binary"}));
}

TEST(VisaEmulation, ModeIsLookedAtAnewByEveryOperation)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    block.SetEmulationMode(true);
    block.VisaWrite(1, "A");
    block.SetEmulationMode(false);
    block.VisaWrite(1, "B");
    const auto writes = fixture.runtime->CallsNamed("VisaWriteConn");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].args[1], "B");
}

} // namespace
