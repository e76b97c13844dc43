// SaveTrace and ReadPxdB: the trace columns, the binary reads and the
// compression points with the ACLR values.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <cstring>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int kVisaError = -1073807339;

std::vector<char> Floats(std::initializer_list<float> values)
{
    std::vector<char> bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size()); // this machine is little-endian
    return bytes;
}

class AmplifierResultsTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
    }

    // "<column name>=<values>" per column, in the order they were added.
    std::vector<std::string> Columns() const
    {
        std::vector<std::string> columns;
        for (const auto& call : runtime->CallsNamed("AddTraceColumnFromString"))
            columns.push_back(call.args[3] + "=" + call.args[1]);
        return columns;
    }
    std::string OnlyArg(const std::string& operation, std::size_t index) const
    {
        const auto calls = runtime->CallsNamed(operation);
        return calls.size() == 1 ? calls.front().args[index]
                                 : "(called " + std::to_string(calls.size()) + " times)";
    }
};

TEST_F(AmplifierResultsTest, TraceFlagsChooseNameColumnsAndUnitLine)
{
    struct Case
    {
        bool amAm, amPm;
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> columns;
        const char* unitLine;
    };
    const std::vector<Case> cases = {
        {true,
         false,
         "AM_AM",
         {"TRAC4:X? TRACE1", "TRAC4? TRACE1"},
         {"Pin [dBm]=1.000000,", "Pout [dBm]=2.000000,"},
         "Pin|dBm|s; Pout|dBm|s"},
        {false,
         true,
         "AM_PM",
         {"TRAC6:X? TRACE1", "TRAC6? TRACE1"},
         {"Pin |[dBm]|=1.000000,", "Phase [deg]=2.000000,"},
         "Pin|dBm|s; Phase|deg|s"},
        {true,
         true,
         "AM_xM",
         {"TRAC4:X? TRACE1", "TRAC4? TRACE1", "TRAC6? TRACE1"},
         {"Pin [dBm]=1.000000,", "Pout [dBm]=2.000000,", "Phase [deg]=3.000000,"},
         "Pin|dBm|s; Pout|dBm|s; Phase|deg|s"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime->ClearCalls();
        for (std::size_t read = 1; read <= c.reads.size(); ++read)
            runtime->QueueBinaryAnswer(Floats({static_cast<float>(read)}));

        block->SaveTrace(c.amAm, c.amPm);

        std::vector<std::string> dialogue = {"query *IDN?", "write FORM REAL, 32"};
        for (const auto& read : c.reads)
            dialogue.insert(dialogue.end(), {"write " + read, "read binary"});
        dialogue.push_back("write FORM ASC");
        EXPECT_THAT(Dialogue(), ElementsAreArray(dialogue));
        EXPECT_EQ(OnlyArg("CreateTrace", 0), c.name);
        EXPECT_EQ(OnlyArg("AddTraceCommentLine", 1), kIdentity);
        EXPECT_THAT(Columns(), ElementsAreArray(c.columns));
        EXPECT_EQ(OnlyArg("SetTraceUnitLine", 1), c.unitLine);
        EXPECT_EQ(runtime->CountOf("SendAsyncLogTrace"), 1u);
    }
}

TEST_F(AmplifierResultsTest, NeitherTraceSendsNothing)
{
    block->SaveTrace(false, false);
    EXPECT_THAT(Dialogue(), IsEmpty());
    EXPECT_EQ(runtime->CountOf("CreateTrace"), 0u);
}

TEST_F(AmplifierResultsTest, BinaryFloatsBecomeSixDecimalTextsEachFollowedByAComma)
{
    auto bytes = Floats({1.5f, -2.25f});
    runtime->QueueBinaryAnswer(bytes);
    bytes.insert(bytes.end(), {'\x01', '\x02', '\x03'}); // an incomplete value is dropped
    runtime->QueueBinaryAnswer(bytes);

    block->SaveTrace(true, false);

    EXPECT_THAT(Columns(),
                ElementsAre("Pin [dBm]=1.500000,-2.250000,", "Pout [dBm]=1.500000,-2.250000,"));
}

TEST_F(AmplifierResultsTest, AFailedReadGivesAnEmptyColumnAndTheTraceIsStillSent)
{
    runtime->QueueStatus("VisaReadConnBinary", kVisaError);
    runtime->QueueBinaryAnswer({});
    runtime->QueueBinaryAnswer(Floats({4.0f}));

    block->SaveTrace(true, false);

    EXPECT_THAT(Columns(), ElementsAre("Pin [dBm]=", "Pout [dBm]=4.000000,"));
    EXPECT_EQ(runtime->CountOf("SendAsyncLogTrace"), 1u);
    EXPECT_EQ(Dialogue().back(), "write FORM ASC");
    EXPECT_LT(block->GetWorker()->GetStatus(), 0);
}

TEST_F(AmplifierResultsTest, AFailingTraceServiceStillRestoresTheAsciiFormat)
{
    runtime->FailOn("AddTraceColumnFromString", "trace store gone");
    EXPECT_EQ(FailureOf([&] { block->SaveTrace(true, true); }), "trace store gone");
    EXPECT_EQ(Dialogue().back(), "write FORM ASC");
}

class ReadPxdBTest : public AmplifierResultsTest
{
protected:
    void Answer(const char* gain, const char* p1, const char* p2, const char* p3,
                const char* acp = "10.0,-45.1,-44.9,0,-60.2,-61.3,0\n")
    {
        runtime->SetAnswer(":FETCh:POWer:GAIN:CURRent:RESult?", gain);
        runtime->SetAnswer(":FETCh:POWer:P1DB:CURRent:RESult?", p1);
        runtime->SetAnswer(":FETCh:POWer:P2DB:CURRent:RESult?", p2);
        runtime->SetAnswer(":FETCh:POWer:P3DB:CURRent:RESult?", p3);
        runtime->SetAnswer("CALC:MARK:FUNC:POW:RES? ACP", acp);
    }
    const std::vector<std::string> kAclr_ = {"1 ACLR1_Low dBc -45.1", "1 ACLR1_Up dBc -44.9",
                                             "1 ACLR2_Low dBc -60.2", "1 ACLR2_Up dBc -61.3"};
    std::vector<std::string> With(std::vector<std::string> points) const
    {
        points.insert(points.end(), kAclr_.begin(), kAclr_.end());
        return points;
    }
};

TEST_F(ReadPxdBTest, LogsGainCorrectedCompressionPointsAndTheAclrValues)
{
    Answer("20.5\n", "10\n", "12\n", "13.5\n");

    EXPECT_EQ(block->ReadPxdB(true)->GetNoOfPxdBPointsFound(), 3);

    EXPECT_THAT(Dialogue(), ElementsAre("write :FETCh:POWer:GAIN:CURRent:RESult?", "read 1024",
                                        "write :FETCh:POWer:P1DB:CURRent:RESult?", "read 1024",
                                        "write :FETCh:POWer:P2DB:CURRent:RESult?", "read 1024",
                                        "write :FETCh:POWer:P3DB:CURRent:RESult?", "read 1024",
                                        "query CALC:MARK:FUNC:POW:RES? ACP", "status"));
    EXPECT_THAT(Results(), ElementsAreArray(With({"1 P1dB_In dBm 10", "1 P1dB_Out dBm 29.5",
                                                  "1 P2dB_In dBm 12", "1 P2dB_Out dBm 30.5",
                                                  "1 P3dB_In dBm 13.5", "1 P3dB_Out dBm 31"})));
}

TEST_F(ReadPxdBTest, NoValueRules)
{
    struct Case
    {
        const char* name;
        const char *gain, *p1;
        bool writeToResults;
        int count;
        std::vector<std::string> results;
    };
    const std::vector<Case> cases = {
        {"no gain: no point asked for", "NAN\n", "10\n", true, 0, {}},
        {"no P1",
         "20\n",
         "NAN\n",
         true,
         2,
         {"1 P2dB_In dBm 12", "1 P2dB_Out dBm 30", "1 P3dB_In dBm 13", "1 P3dB_Out dBm 30"}},
        {"NAN without line feed is a number",
         "20\n",
         "NAN",
         true,
         3,
         {"1 P1dB_In dBm nan", "1 P1dB_Out dBm nan", "1 P2dB_In dBm 12", "1 P2dB_Out dBm 30",
          "1 P3dB_In dBm 13", "1 P3dB_Out dBm 30"}},
        {"counted, not written", "20\n", "10\n", false, 3, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime->ClearCalls();
        Answer(c.gain, c.p1, "12\n", "13\n");
        EXPECT_EQ(block->ReadPxdB(c.writeToResults)->GetNoOfPxdBPointsFound(), c.count);
        EXPECT_THAT(Results(), ElementsAreArray(With(c.results)));
    }
    EXPECT_EQ(runtime->CountOf("VisaQueryConn"), 1u); // the ACP query of the last case
}

TEST_F(ReadPxdBTest, OnlyASevenPartAcpAnswerGivesAclrValues)
{
    for (const char* acp : {"10,-45,-44,0,-60\n", "10,-45,-44,0,-60,-61,0,1\n", "Default reply"})
    {
        SCOPED_TRACE(acp);
        runtime->ClearCalls();
        Answer("NAN\n", "NAN\n", "NAN\n", "NAN\n", acp);
        EXPECT_EQ(block->ReadPxdB(true)->GetNoOfPxdBPointsFound(), 0);
        EXPECT_THAT(Results(), IsEmpty());
    }
}

TEST_F(ReadPxdBTest, ANonNumberEndsTheFunctionAndKeepsWhatWasLogged)
{
    Answer("20\n", "10\n", "error\n", "13\n");
    EXPECT_EQ(FailureOf([&] { block->ReadPxdB(true); }), "invalid stod argument");
    EXPECT_THAT(Results(), ElementsAre("1 P1dB_In dBm 10", "1 P1dB_Out dBm 29"));
}

TEST_F(ReadPxdBTest, ABadConnectionStatusFailsAfterTheWork)
{
    Answer("20\n", "10\n", "12\n", "13\n");
    runtime->SetStatus("VisaGetStatus", kVisaError);
    EXPECT_EQ(FailureOf([&] { block->ReadPxdB(true); }), "TMAnalyzer Read Px dB failed.");
    EXPECT_THAT(Results(), ::testing::SizeIs(10));
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
