// The ACLR channel set-up of every standard in both forms, and the worker's
// ConfigureAclrChannels.
#include "blocks/b_devicetmanalyzer/q27/AclrChannels.h"

#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using AclrChannels::Form;
using AclrChannels::Step;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

Step Query(std::string text)
{
    return {Step::Kind::Query, std::move(text)};
}
Step Notice(std::string text)
{
    return {Step::Kind::Notice, std::move(text)};
}

std::vector<std::string> Texts(const std::vector<Step>& steps)
{
    std::vector<std::string> texts;
    for (const auto& step : steps)
        texts.push_back(step.text);
    return texts;
}

const std::vector<std::string> kLte10Base = {
    "POWer:ACHannel:ACPairs 3; *OPC?",
    "POWer:ACHannel:BANDwidth:CHANnel1 9MHz ; *OPC?",
    "POWer:ACHannel:BANDwidth:ACHannel 9MHz; *OPC?",
    "POWer:ACHannel:BANDwidth:ALTernate1 3.84MHz; *OPC?",
    "POWer:ACHannel:BANDwidth:ALTernate2 3.84MHz; *OPC?",
    "POW:ACH:SPAC:ACH 10MHz; *OPC?",
    "POW:ACH:SPAC:ALTernate1 7.5MHz; *OPC?",
    "POW:ACH:SPAC:ALTernate2 12.5MHz; *OPC?",
    "POWer:ACHannel:FILTer:CHANnel1 OFF ; *OPC?",
    "POWer:ACHannel:FILTer:ACHannel OFF ; *OPC?",
    "POWer:ACHannel:FILTer:ALTernate1 ON ; *OPC?",
    "POWer:ACHannel:FILTer:ALTernate2 ON ; *OPC?",
};

TEST(AclrChannels, Lte10FullFormSendsBaseRowsThenTheIqBandwidth)
{
    auto expected = kLte10Base;
    expected.push_back("TRACe:IQ:BWID 50.000000MHZ;*OPC?");
    EXPECT_THAT(Texts(AclrChannels::Steps("LTE10M", Form::Full, false, 5.0)),
                ElementsAreArray(expected));

    expected.insert(expected.end(), {"POWer:ACHannel:ACPairs 4; *OPC?",
                                     "POWer:ACHannel:BANDwidth:ALTernate3 9MHz; *OPC?",
                                     "POW:ACH:SPAC:ALTernate3 20MHz; *OPC?",
                                     "POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"});
    EXPECT_THAT(Texts(AclrChannels::Steps("LTE10M", Form::Full, true, 5.0)),
                ElementsAreArray(expected));
    EXPECT_THAT(Texts(AclrChannels::Steps("LTE10M", Form::Reduced, true, 5.0)),
                ElementsAreArray(kLte10Base));
}

// The shape of every standard's set-up: what a change of one row would break.
struct StandardCase
{
    const char* txStandard;
    std::size_t baseRows;
    const char* secondRow;
    const char* notice; // "" when the standard has none
    const char* iqBandwidthAtFactor2;
    std::vector<std::string> extension;
    bool reduced;
};

const std::vector<StandardCase> kStandardCases = {
    {"LTE1p4M",
     6,
     "POWer:ACHannel:BANDwidth:CHANnel1 1.08MHz ; *OPC?",
     "EUTRA ACLR2 Measurement not supported for LTE 1.4MHz Standard.",
     "TRACe:IQ:BWID 2.800000MHZ;*OPC?",
     {},
     false},
    {"LTE3M",
     6,
     "POWer:ACHannel:BANDwidth:CHANnel1 2.7MHz ; *OPC?",
     "EUTRA ACLR2 Measurement not supported for LTE 3MHz Standard.",
     "TRACe:IQ:BWID 6.000000MHZ;*OPC?",
     {},
     false},
    {"LTE5M",
     12,
     "POWer:ACHannel:BANDwidth:CHANnel1 4.5MHz ; *OPC?",
     "",
     "TRACe:IQ:BWID 10.000000MHZ;*OPC?",
     {"POWer:ACHannel:ACPairs 4; *OPC?", "POWer:ACHannel:BANDwidth:ALTernate3 4.5MHz; *OPC?",
      "POW:ACH:SPAC:ALTernate3 10MHz; *OPC?", "POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
     true},
    {"LTE10M",
     12,
     "POWer:ACHannel:BANDwidth:CHANnel1 9MHz ; *OPC?",
     "",
     "TRACe:IQ:BWID 20.000000MHZ;*OPC?",
     {"POWer:ACHannel:ACPairs 4; *OPC?", "POWer:ACHannel:BANDwidth:ALTernate3 9MHz; *OPC?",
      "POW:ACH:SPAC:ALTernate3 20MHz; *OPC?", "POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
     true},
    {"LTE15M",
     12,
     "POWer:ACHannel:BANDwidth:CHANnel1 13.5MHz ; *OPC?",
     "",
     "TRACe:IQ:BWID 30.000000MHZ;*OPC?",
     {"POWer:ACHannel:ACPairs 4; *OPC?", "POWer:ACHannel:BANDwidth:ALTernate3  13.5MHz; *OPC?",
      "POW:ACH:SPAC:ALTernate3 30MHz; *OPC?", "POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
     false},
    {"LTE20M",
     12,
     "POWer:ACHannel:BANDwidth:CHANnel1 18MHz ; *OPC?",
     "",
     "TRACe:IQ:BWID 40.000000MHZ;*OPC?",
     {"POWer:ACHannel:ACPairs 4; *OPC?", "POWer:ACHannel:BANDwidth:ALTernate3  18MHz; *OPC?",
      "POW:ACH:SPAC:ALTernate3 40MHz; *OPC?", "POWer:ACHannel:FILTer:ALTernate3 OFF ; *OPC?"},
     true},
    {"WCDMA",
     9,
     "POWer:ACHannel:BANDwidth:CHANnel1 3.84MHz ; *OPC?",
     "EUTRA ACLR2 Measurement not supported for WCDMA Standard.",
     "TRACe:IQ:BWID 10.000000MHZ;*OPC?",
     {},
     true},
    {"CDMA2k",
     9,
     "POWer:ACHannel:BANDwidth:CHANnel1 1.23MHz ; *OPC?",
     "EUTRA ACLR2 Measurement not supported for N-CDMA Standards.",
     "TRACe:IQ:BWID 2.500000MHZ;*OPC?",
     {},
     true},
    {"EVDO",
     9,
     "POWer:ACHannel:BANDwidth:CHANnel1 1.23MHz ; *OPC?",
     "EUTRA ACLR2 Measurement not supported for N-CDMA Standards.",
     "TRACe:IQ:BWID 2.500000MHZ;*OPC?",
     {},
     true},
    {"NONEStd",
     4,
     "POWer:ACHannel:BANDwidth:CHANnel1 20.000000MHZ;*OPC?",
     "",
     "TRACe:IQ:BWID 20.000000MHZ;*OPC?",
     {},
     false},
};

TEST(AclrChannels, EveryStandardInBothFormsWithAndWithoutTheSecondPair)
{
    for (const auto& c : kStandardCases)
    {
        SCOPED_TRACE(c.txStandard);
        const auto plain = AclrChannels::Steps(c.txStandard, Form::Full, false, 2.0);
        ASSERT_EQ(plain.size(), c.baseRows + 1);
        EXPECT_EQ(plain[1], Query(c.secondRow));
        EXPECT_EQ(plain.back(), Query(c.iqBandwidthAtFactor2));
        EXPECT_TRUE(std::all_of(plain.begin(), plain.end(),
                                [](const Step& s) { return s.kind == Step::Kind::Query; }));

        auto expected = plain;
        if (*c.notice != '\0')
            expected.insert(expected.end() - 1, Notice(c.notice));
        for (const auto& row : c.extension)
            expected.push_back(Query(row));
        EXPECT_EQ(AclrChannels::Steps(c.txStandard, Form::Full, true, 2.0), expected);

        const std::vector<Step> base(plain.begin(), plain.end() - 1);
        const auto reduced = AclrChannels::Steps(c.txStandard, Form::Reduced, true, 2.0);
        EXPECT_EQ(reduced, c.reduced ? base : std::vector<Step>{});
    }
}

TEST(AclrChannels, NoStandardScalesItsChannelsWithTheBandwidthFactor)
{
    EXPECT_THAT(Texts(AclrChannels::Steps("NONEStd", Form::Full, false, 1.0)),
                ElementsAre("POWer:ACHannel:ACPairs 1; *OPC?",
                            "POWer:ACHannel:BANDwidth:CHANnel1 10.000000MHZ;*OPC?",
                            "POWer:ACHannel:BANDwidth:ACHannel 1.000000MHZ;*OPC?",
                            "POW:ACH:SPAC:ACH 4.000000MHZ;*OPC?",
                            "TRACe:IQ:BWID 10.000000MHZ;*OPC?"));
}

TEST(AclrChannels, UnknownOrDifferentlyCasedStandardsHaveNoSetUp)
{
    for (const char* text : {"", "lte10m", "LTE10", "GSM", "LTE10M "})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(AclrChannels::Find(text), nullptr);
        EXPECT_THAT(AclrChannels::Steps(text, Form::Full, true, 5.0), IsEmpty());
    }
}

class AclrChannelsWorkerTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
    }
    B_DeviceTMAnalyzerWorker& Worker() { return *block->GetWorker(); }
};

TEST_F(AclrChannelsWorkerTest, SendsTheSetUpOnceAndLogsTheNoticeBetweenItsQueries)
{
    Worker().ConfigureAclrChannels("WCDMA", Form::Full, true, 3.0);

    const auto calls = runtime->Calls();
    std::vector<std::string> order;
    for (const auto& call : calls)
        if (call.name == "VisaQueryConn")
            order.push_back(call.args[1]);
        else if (call.name == "SendLogConsole")
            order.push_back(call.args.front() + " " + call.args.back());
    ASSERT_EQ(order.size(), 11u);
    EXPECT_EQ(order[9], "2 EUTRA ACLR2 Measurement not supported for WCDMA Standard.");
    EXPECT_EQ(order[10], "TRACe:IQ:BWID 15.000000MHZ;*OPC?");
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "TxStandard"), "WCDMA");

    runtime->ClearCalls();
    Worker().ConfigureAclrChannels("WCDMA", Form::Full, true, 3.0);
    EXPECT_EQ(runtime->CountOf("VisaQueryConn"), 0u);

    runtime->DeviceParams().SetDirty(kConn, "TxStandard", true);
    Worker().ConfigureAclrChannels("WCDMA", Form::Reduced, false, 3.0);
    EXPECT_EQ(runtime->CountOf("VisaQueryConn"), 9u);
}

TEST_F(AclrChannelsWorkerTest, AStandardWithoutASetUpIsStoredAllTheSame)
{
    Worker().ConfigureAclrChannels("LTE15M", Form::Reduced, false, 5.0);
    EXPECT_EQ(runtime->CountOf("VisaQueryConn"), 0u);
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "TxStandard"), "LTE15M");

    // The stored standard now counts as configured, so the full form sends nothing either.
    Worker().ConfigureAclrChannels("LTE15M", Form::Full, false, 5.0);
    EXPECT_EQ(runtime->CountOf("VisaQueryConn"), 0u);
}

TEST_F(AclrChannelsWorkerTest, AFailedQueryWorsensTheWorkerStatus)
{
    runtime->QueueStatus("VisaQueryConn", -1073807339);
    Worker().ConfigureAclrChannels("LTE5M", Form::Reduced, false, 5.0);
    EXPECT_LT(Worker().GetStatus(), 0);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
