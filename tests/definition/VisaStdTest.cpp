// Operations on the standard VISA connection: the "not opened" answers, the
// timeout suffix of resource strings, and the parameter reset on every open.
#include "tests/definition/DefinitionFixture.h"

#include <functional>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using VisaStd = DefinitionTest;

constexpr int kInvalidSession = static_cast<int>(0xBFFF000Eu);

struct NotOpenedCase
{
    const char* text;
    std::function<int(B_DeviceTMAnalyzerTestBlock&)> call;
    int result;
};

TEST_F(VisaStd, OperationsBeforeOpenLogTheirTextAndReturnTheirValue)
{
    std::string text = "unchanged";
    int length = 4;
    char* data = nullptr;
    char emulationData[4] = {};
    unsigned long long attr = 9;
    const NotOpenedCase cases[] = {
        {"VisaStdClose", [](auto& b) { return b.VisaStdClose(); }, -1},
        {"VisaStdGetStatus", [](auto& b) { return b.VisaStdGetStatus(0); }, kInvalidSession},
        {"VisaStdWrite", [](auto& b) { return b.VisaStdWrite("*RST"); }, -1},
        {"VisaStdWrite", [](auto& b) { return b.VisaStdWriteBinary("abc", 3); }, -1},
        {"VisaStdRead", [&](auto& b) { return b.VisaStdRead(text, 1024, "emu"); }, -1},
        {"VisaStdReadBinary",
         [&](auto& b) { return b.VisaStdReadBinary(&length, data, emulationData, 4); }, -1},
        {"VisaStdQuery", [&](auto& b) { return b.VisaStdQuery("*IDN?", text, 1024, "emu"); }, -1},
        {"VisaWriteAndWaitTillDone",
         [](auto& b) { return b.VisaStdWriteAndWaitTillDone("INIT;*OPC?", 100, false); }, -1},
        {"VisaStdCheckOption", [](auto& b) { return b.VisaStdCheckOption("Q27", true) ? 1 : 0; },
         0},
        {"VisaStdGetSavedErrors",
         [&](auto& b)
         {
             b.VisaStdGetSavedErrors(text, 1024, "emu");
             return 0;
         },
         0},
        {"VisaSaveErrorQueue", [](auto& b) { return b.VisaStdSaveErrorQueue(); }, -1},
        {"VisaStdGetResource",
         [&](auto& b)
         {
             b.VisaStdGetResource(text, "emu");
             return 0;
         },
         0},
        {"VisaStdSetAttr", [](auto& b) { return b.VisaStdSetAttr(1, 2); }, -1},
        {"VisaStdGetAttr", [&](auto& b) { return b.VisaStdGetAttr(1, &attr, 3); }, -1},
    };
    for (const NotOpenedCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        runtime->ClearCalls();
        EXPECT_EQ(c.call(*block), c.result);
        EXPECT_EQ(ConsoleAt(1), std::vector<std::string>{std::string(c.text) +
                                                         ": Visa standard connection not "
                                                         "opened. Call VisaStdOpen first."});
        EXPECT_EQ(runtime->Calls().size(), 1u) << "nothing but the log reaches the runtime";
    }
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(attr, 9u);
}

struct TimeoutCase
{
    std::string resource;
    std::string opened;
    int timeoutMs;
    bool warned;
};

TEST_F(VisaStd, TimeoutSuffixOfTheResourceString)
{
    const std::string r = "TCPIP::10.0.0.2::hislip0";
    const TimeoutCase cases[] = {
        {r, r, 2000, false},
        {r + "/5000", r, 5000, false},
        {r + "/5000ms", r, 5000, false}, // leading digits, as atoi reads them
        {r + "/2147483647", r, 2147483647, false},
        {r + "/abc", r, 2000, true},
        {r + "/", r, 2000, true},
        {r + "/0", r, 2000, true},
        {r + "/-5", r, 2000, true},          // negative: unusable
        {r + "/99999999999", r, 2000, true}, // does not fit an int
        {r + "/2147483648", r, 2000, true},
    };
    for (const TimeoutCase& c : cases)
    {
        SCOPED_TRACE(c.resource);
        runtime->ClearCalls();
        block->VisaStdOpen(c.resource);
        const auto opens = runtime->CallsNamed("VisaOpenConn");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].args.front(), c.opened);
        EXPECT_EQ(opens[0].args.back(), std::to_string(c.timeoutMs));
        const std::vector<std::string> warning{
            "Visa Timeout value can not be set, default value is used '2000'. Resource String in "
            "the wrong format " +
            c.resource + "."};
        EXPECT_EQ(ConsoleAt(1), c.warned ? warning : std::vector<std::string>{});
    }
}

TEST_F(VisaStd, OpenResetsEveryDeviceParameterOfTheStandardConnection)
{
    runtime->SetNextConnId(7);
    runtime->SetStatus("VisaOpenConn", static_cast<int>(0xBFFF0011u)); // the open fails
    block->SetValueAnalyzerType("ZR4", 7);
    block->SetValueMechAtt(10.0, 7);
    EXPECT_EQ(block->VisaStdOpen("TCPIP::10.0.0.9::hislip0"), static_cast<int>(0xBFFF0011u));
    EXPECT_EQ(block->VisaStdGetConnId(), 7);

    bool flag = false;
    EXPECT_EQ(block->GetValueAnalyzerType(flag), "ZR9");
    EXPECT_EQ(block->GetValueMechAtt(flag), -999.0);
    EXPECT_EQ(block->GetValueLastQ27AcqMode(flag), "NotValid");
    EXPECT_EQ(block->GetValueSweepTimeFactor(flag), 1.0);
    EXPECT_EQ(block->GetValueCurrentOutputPath(flag), "Empty");
    EXPECT_EQ(block->GetValueInputCoupling(flag), "AC50");
    EXPECT_EQ(block->GetValueWvSegName(flag), "LTE20M100RB");
    EXPECT_EQ(block->GetValueTxStandard(flag), "LTE10M");
    EXPECT_FALSE(block->GetValuePreampAvail(flag));
    for (const DeviceParameterInfo& p : kDeviceParameters)
        EXPECT_TRUE(runtime->DeviceParams().IsDirty(7, p.id)) << p.id;

    // The reset runs in the open override and once more in VisaStdOpen; each
    // ends with marking the whole set dirty.
    const auto dirtyAll = runtime->CallsNamed("SetDirtyAllParameters");
    ASSERT_EQ(dirtyAll.size(), 2u);
    EXPECT_EQ(dirtyAll[0].args, std::vector<std::string>{"7"});
}

TEST_F(VisaStd, ResetWritesTheParametersInDocumentOrder)
{
    block->VisaStdOpen("sim");
    std::vector<std::string> written;
    for (const RecordedCall& call : runtime->Calls())
        if (call.name == "SetDeviceParamDouble" || call.name == "SetDeviceParamBool" ||
            call.name == "SetDeviceParamCharPtr")
            written.push_back(call.args.at(1));
    ASSERT_EQ(written.size(), 2 * std::size(kDeviceParameters));
    for (std::size_t i = 0; i < std::size(kDeviceParameters); ++i)
        EXPECT_EQ(written[i], kDeviceParameters[i].id);
}

TEST_F(VisaStd, ExplicitOpenResetsTheStandardConnectionsSet)
{
    int other = 0;
    runtime->SetNextConnId(3);
    block->VisaOpen("TCPIP::10.0.0.5::hislip0", &other);
    EXPECT_EQ(other, 3);
    EXPECT_EQ(runtime->CallsNamed("SetDirtyAllParameters").at(0).args,
              std::vector<std::string>{"0"});
}

TEST_F(VisaStd, AnyCloseEndsTheStandardConnection)
{
    runtime->SetNextConnId(4);
    block->VisaStdOpen("TCPIP::10.0.0.5::hislip0");
    EXPECT_EQ(block->VisaStdWrite("*CLS"), 0);
    block->VisaClose(99);
    EXPECT_EQ(block->VisaStdGetConnId(), 0);
    runtime->ClearCalls();
    EXPECT_EQ(block->VisaStdWrite("*CLS"), -1);
    EXPECT_EQ(ConsoleAt(1).size(), 1u);
}

TEST_F(VisaStd, OpenedOperationsUseTheStandardConnection)
{
    runtime->SetNextConnId(4);
    runtime->SetAnswer("*IDN?", "ZR9,1,2.30\n");
    block->VisaStdOpen("TCPIP::10.0.0.5::hislip0");
    std::string reply;
    EXPECT_EQ(block->VisaStdQuery("*IDN?", reply, 1024, "emu"), 0);
    EXPECT_EQ(reply, "ZR9,1,2.30\n");
    EXPECT_EQ(runtime->CallsNamed("VisaQueryConn").at(0).args.front(), "4");
    block->VisaResetStatus(4);
    EXPECT_EQ(runtime->CallsNamed("VisaResetStatus").at(0).args, std::vector<std::string>{"4"});
    EXPECT_EQ(block->VisaStdClose(), 0);
    EXPECT_EQ(runtime->CallsNamed("VisaCloseConn").at(0).args, std::vector<std::string>{"4"});
}

TEST_F(VisaStd, EmulatedQueryAnswersWithTheEmulationReply)
{
    block->SetEmulationMode(true);
    block->VisaStdOpen("TCPIP::10.0.0.5::hislip0");
    std::string reply;
    EXPECT_EQ(block->VisaStdQuery("*IDN?", reply, 1024, "ZR9,emulated"), 0);
    EXPECT_EQ(reply, "ZR9,emulated");
    EXPECT_TRUE(runtime->ExecutionTexts().empty());
    EXPECT_EQ(runtime->CountOf("VisaQueryConn"), 0u);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

TEST_F(VisaStd, EmulationWithDebugLevelLogsTheWholeCommands)
{
    block->SetEmulationMode(true);
    runtime->SetGlobalScpiDebugLevel(1);
    block->VisaStdOpen("TCPIP::10.0.0.5::hislip0");
    std::string reply;
    EXPECT_EQ(block->VisaStdQuery("*IDN?", reply, 1024, "ZR9,emulated"), 0);
    EXPECT_EQ(
        block->VisaStdWriteAndWaitTillDone("SENSE:FREQUENCY:CENTER 1920 MHz;*OPC?", 100, false), 0);
    EXPECT_EQ(runtime->ExecutionTexts(),
              (std::vector<std::string>{
                  "Emulation mode write: *IDN?", "Emulation mode read: ZR9,emulated",
                  "Emulation mode write: SENSE:FREQUENCY:CENTER 1920 MHz;*OPC?"}));
    EXPECT_EQ(runtime->CountOf("VisaWriteAndWaitTillDone"), 0u);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
