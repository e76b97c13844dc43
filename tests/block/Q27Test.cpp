// Q27Settings and ExecuteQ27: the settings, the measurement cycle and the
// steps a cycle adds before any Q27Settings.
#include "tests/block/MeasurementFixture.h"

#include "blocks/b_devicetmanalyzer/q27/AclrChannels.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

using Lines = std::vector<std::string>;
using Tollmark::Varnock::Testing::RecordedCall;

constexpr const char* kReferenceState = "CONFigure:REFSignal:CWF:LEDState?";
constexpr const char* kWriteReference = "CONFigure:REFSignal:CWF:WRITe;*OPC?";
constexpr const char* kDpdState = "CONF:DPD:UPD:LEDS?";

struct SettingsArguments
{
    double frequency = 1920.0;
    double tradeoff = 0.0;
    double syncStart = 0.0;
    double syncStop = 0.15;
    double measStart = 0.0;
    double measStop = 1.0;
    double modelRange = 30.0;
    std::string sequence = "PmFirst";
    std::string outputPath = "DUT_OUT";
    std::string standard = "LTE10M";
    std::string waveform = "multistd_2/LTE_FDD_10M50RB";
    bool eutraAclr2 = false;
    double bandwidthFactor = 5.0;
};

struct CycleArguments
{
    bool update = true;
    double frequency = 1920.0;
    double trigDelay = 0.5;
    bool arb = true;
    double syncStart = 0.0;
    double syncStop = 0.15;
    double measStart = 0.0;
    double measStop = 1.0;
    double modelRange = 30.0;
    std::string outputPath = "DUT_OUT";
    std::string standard = "LTE10M";
    std::string waveform = "multistd_2";
    std::string segment = "LTE20M100RB";
    double level = -12.349;
    double pep = 5.999;
};

Lines AclrRows(const std::string& standard, AclrChannels::Form form, double factor = 5.0)
{
    Lines rows;
    for (const auto& step : AclrChannels::Steps(standard, form, false, factor))
        rows.push_back(step.text);
    return rows;
}

Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::size_t CountOf(const Lines& lines, const std::string& text)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

class Q27Test : public MeasurementTest
{
protected:
    void SetUp() override
    {
        MeasurementTest::SetUp();
        runtime->SetAnswer(kDpdState, "GRE\n");
    }

    ReplyQ27SettingsTypePtr Settings(const SettingsArguments& a = {})
    {
        QueueGenerator();
        return block->Q27Settings(a.frequency, -1.0, a.tradeoff, a.syncStart, a.syncStop,
                                  a.measStart, a.measStop, a.modelRange, a.sequence.c_str(),
                                  a.outputPath.c_str(), a.standard.c_str(), a.waveform.c_str(),
                                  a.eutraAclr2, a.bandwidthFactor);
    }

    ReplyExecuteQ27TypePtr Cycle(const CycleArguments& a = {})
    {
        return block->ExecuteQ27(a.update, a.frequency, a.trigDelay, a.arb, 0.0, a.syncStart,
                                 a.syncStop, a.measStart, a.measStop, a.modelRange,
                                 a.outputPath.c_str(), a.standard.c_str(), a.waveform.c_str(),
                                 a.segment.c_str(), a.level, a.pep);
    }

    void SetLastAcquisition(const std::string& mode)
    {
        runtime->DeviceParams().Set(kConn, "LastQ27AcqMode", mode);
    }

    std::string Stored(const std::string& name) const
    {
        return runtime->DeviceParams().GetText(kConn, name);
    }
};

TEST_F(Q27Test, SettingsConfigureTheApplicationInOrder)
{
    SetLastAcquisition("NotValid");

    const auto reply = Settings();

    EXPECT_EQ(reply->GetError(), 0);
    EXPECT_EQ(GeneratorRequests(), 1u);
    EXPECT_THAT(
        Sent(),
        ElementsAreArray(Concat(
            {{"INST:SEL Amplifier;*OPC?",
              "wait CONFigure:REFSignal:CWF:FPATh "
              "'c:/T_M/Instr/user/Waveforms/LTE_FDD_10M50RB.wv' 4000",
              "CONFigure:REFSignal:CWF:ETGenerator:STATe 0;*OPC?", ":CONF:DPD:TRAD 0.000000; *OPC?",
              "SWEEP:TIME:AUTO OFF; *OPC?", "SWEEP:TIME:AUTO ON; *OPC?", "CONF:SYNC:STAT 1; *OPC?",
              ":CONFigure:EST:FULL OFF; *OPC?", ":CONF:EST:STAR 0.000000ms;*OPC?",
              ":CONF:EST:STOP 0.150000ms;*OPC?", "CONF:EVAL:FULL OFF;*OPC?",
              "CONF:EVAL:STAR 0.000000ms;*OPC?", "CONF:EVAL:STOP 1.000000ms;*OPC?",
              "CONF:SYNC:DOM IQD; *OPC?", "CONF:SYNC:STAT 0; *OPC?", "POW:ACH:REF:TXCH:MAN 1"},
             AclrRows("LTE10M", AclrChannels::Form::Full),
             {"CONF:MOD:LRAN 30.0; *OPC?", ":CONFigure:MODeling:SEQ PMF; *OPC?"}})));
    EXPECT_EQ(Stored("WvName"), "multistd_2");
    EXPECT_EQ(Stored("WvSegName"), "LTE_FDD_10M50RB");
    EXPECT_EQ(Stored("TxStandard"), "LTE10M");
    EXPECT_THAT(ResultsNamed("Analyzer Q27 Settings"),
                ElementsAre(StartsWith("0 Analyzer Q27 Settings ms ")));
    EXPECT_EQ(OpenTimers(), 0);
}

TEST_F(Q27Test, TheWaveformTextNamesTheFileAndWhatIsStored)
{
    struct WaveformCase
    {
        std::string waveform;
        std::string load; // "" when nothing is loaded
        std::string storedName;
        std::string storedSegment;
        bool sampleRate;
    };
    const WaveformCase cases[] = {
        {"multistd_2/LTE_FDD_10M50RB",
         "wait CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/LTE_FDD_10M50RB.wv' "
         "4000",
         "multistd_2", "LTE_FDD_10M50RB", false},
        {"lte10m_61_44",
         "wait CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/lte10m_61_44.wv' 2000",
         "lte10m_61_44", "", true},
        {"lte10m_61_44/", // an empty segment names the waveform alone
         "wait CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/lte10m_61_44.wv' 2000",
         "lte10m_61_44", "", true},
        {"set/seg/rest",
         "wait CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/seg.wv' 4000", "set",
         "seg", false},
        {"/LTE_FDD_10M50RB", "", "", "", false}, // nothing loaded, nothing stored
        {"", "", "", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.waveform);
        MakeBlock(false);
        InitAndClear();
        runtime->SetDoubleResult("SendSyncGetPathLoss", -23.5);
        const std::string nameBefore = Stored("WvName");
        const std::string segmentBefore = Stored("WvSegName");
        Settings({.waveform = c.waveform});
        const Lines waits = Waited();
        if (c.load.empty())
            EXPECT_THAT(waits, IsEmpty());
        else
            EXPECT_THAT(waits, ElementsAre(c.load.substr(5)));
        EXPECT_EQ(CountOf(Sent(), "TRAC:IQ:SRAT 61.44MHz; *OPC?"), c.sampleRate ? 1u : 0u);
        EXPECT_EQ(Stored("WvName"), c.storedName.empty() ? nameBefore : c.storedName);
        EXPECT_EQ(Stored("WvSegName"), c.load.empty() ? segmentBefore : c.storedSegment);
    }
}

TEST_F(Q27Test, UnchangedWaveformAndStandardAreNotSentAgain)
{
    Settings();
    runtime->ClearCalls();

    Settings();
    EXPECT_THAT(Waited(), IsEmpty());
    EXPECT_THAT(Sent(), Not(Contains(StartsWith("POWer:ACHannel:"))));

    runtime->DeviceParams().SetDirty(kConn, "WvSegName", true);
    runtime->DeviceParams().SetDirty(kConn, "TxStandard", true);
    runtime->ClearCalls();
    Settings();
    EXPECT_THAT(Waited(), SizeIs(1));
    EXPECT_THAT(Sent(), Contains("POWer:ACHannel:ACPairs 3; *OPC?"));
}

TEST_F(Q27Test, AFailedWaveformLoadIsLoggedAndTheSettingsGoOn)
{
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1073807339);
    // The worker's status stays clean, the connection's does not.
    EXPECT_EQ(FailureOf([&] { Settings(); }), "TMAnalyzer Q27 Settings failed.");
    EXPECT_TRUE(Logged("1 Analyzer Error - Loading Q27 reference waveform failed!"));
    EXPECT_EQ(Sent().back(), ":CONFigure:MODeling:SEQ PMF; *OPC?");
    EXPECT_EQ(block->GetWorker()->GetStatus(), 0);
}

TEST_F(Q27Test, RangesCompareExactly)
{
    struct RangeCase
    {
        double start;
        double stop;
        Lines estimation;
        Lines evaluation;
    };
    const RangeCase cases[] = {
        {0.0, 0.0, {":CONFigure:EST:FULL ON; *OPC?"}, {"CONF:EVAL:FULL ON;*OPC?"}},
        {0.15,
         0.150000001,
         {":CONFigure:EST:FULL OFF; *OPC?", ":CONF:EST:STAR 0.150000ms;*OPC?",
          ":CONF:EST:STOP 0.150000ms;*OPC?"},
         {"CONF:EVAL:FULL OFF;*OPC?", "CONF:EVAL:STAR 0.150000ms;*OPC?",
          "CONF:EVAL:STOP 0.150000ms;*OPC?"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stop);
        SetLastAcquisition("Sync");
        runtime->ClearCalls();
        Settings(
            {.syncStart = c.start, .syncStop = c.stop, .measStart = c.start, .measStop = c.stop});
        const Lines sent = Sent();
        const auto first = std::find(sent.begin(), sent.end(), "SWEEP:TIME:AUTO ON; *OPC?") + 1;
        EXPECT_EQ(Lines(first, std::find(sent.begin(), sent.end(), "CONF:SYNC:DOM IQD; *OPC?")),
                  Concat({c.estimation, c.evaluation}));
    }
}

TEST_F(Q27Test, SynchronisationIsSwitchedOnForTheRangesUnlessTheLastAcquisitionWasSync)
{
    for (const std::string mode : {"Sync", "Async", "NotValid"})
    {
        SCOPED_TRACE(mode);
        SetLastAcquisition(mode);
        runtime->ClearCalls();
        Settings();
        const Lines sent = Sent();
        const std::size_t expected = mode == "Sync" ? 0u : 1u;
        EXPECT_EQ(CountOf(sent, "CONF:SYNC:STAT 1; *OPC?"), expected);
        EXPECT_EQ(CountOf(sent, "CONF:SYNC:STAT 0; *OPC?"), expected);
        EXPECT_EQ(Stored("LastQ27AcqMode"), mode);
    }
}

TEST_F(Q27Test, TheModellingSequenceIsPmFirstOrElseAmFirst)
{
    for (const auto& [sequence, command] :
         {std::pair<std::string, std::string>{"PmFirst", ":CONFigure:MODeling:SEQ PMF; *OPC?"},
          {"AmFirst", ":CONFigure:MODeling:SEQ AMF; *OPC?"},
          {"pmfirst", ":CONFigure:MODeling:SEQ AMF; *OPC?"}})
    {
        runtime->ClearCalls();
        Settings({.modelRange = 25.25, .sequence = sequence});
        const Lines sent = Sent();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(Lines(sent.end() - 2, sent.end()), (Lines{"CONF:MOD:LRAN 25.2; *OPC?", command}));
    }
}

TEST_F(Q27Test, SettingsFailuresLeakNoTimer)
{
    EXPECT_EQ(FailureOf(
                  [&]
                  {
                      block->Q27Settings(1920.0, -1.0, 0.0, 0.0, 0.15, 0.0, 1.0, 30.0, "PmFirst",
                                         "", "LTE10M", "multistd_2/LTE_FDD_10M50RB", false, 5.0);
                  }),
              "SendSyncMsgData call within SendSyncGetSigGenSettings returned NULL.");
    EXPECT_THAT(Sent(), IsEmpty());

    runtime->SetStatus("VisaGetStatus", -1073807339);
    EXPECT_EQ(FailureOf([&] { Settings(); }), "TMAnalyzer Q27 Settings failed.");
    EXPECT_THAT(ResultsNamed("Analyzer Q27 Settings"), SizeIs(1)); // timed before the check
    EXPECT_EQ(OpenTimers(), 0);
}

const Lines kCycleStart = {"INST:SEL Amplifier;*OPC?", "SWE:TIME:AUTO ON; *OPC?",
                           "CONF:GEN:POW:LEV -12.340000;*OPC?", "FREQ:CENT 1920.000000 MHz;*OPC?",
                           "TRIG:SEQ:HOLD 0.500000ms; *OPC?;"};
const Lines kReferenceTransfer = {"CONFigure:REFSignal:CWF:DPIPower 5.990000; *OPC?",
                                  kWriteReference, kReferenceState};
const Lines kAcquisitionAndUpdate = {
    "INP:IQ:FULL:LEV 5; *OPC?",
    "INP:IQ:FULL:LEV 5; *OPC?",
    "wait INIT:IMM 90000",
    "CONFigure:DPD:FNAM '/var/user/GeneratorFiles/DPDTables/DpdFile0';*OPC?",
    "CONFigure:DPD:UPDate",
    kDpdState};

TEST_F(Q27Test, ACycleBeforeTheSettingsConfiguresTheApplicationItself)
{
    SetLastAcquisition("NotValid");

    Cycle();

    EXPECT_THAT(
        Sent(),
        ElementsAreArray(Concat(
            {kCycleStart,
             {"wait CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/LTE20M100RB.wv' "
              "4000",
              "CONFigure:REFSignal:CWF:ETGenerator:STATe 0;*OPC?"},
             kReferenceTransfer,
             {"CONF:SYNC:STAT 1; *OPC?", "SWEEP:TIME:AUTO OFF; *OPC?", "SWEEP:TIME:AUTO ON; *OPC?",
              ":CONFigure:EST:FULL OFF; *OPC?", ":CONF:EST:STAR 0.000000ms;*OPC?",
              ":CONF:EST:STOP 0.150000ms;*OPC?", "CONF:EVAL:FULL OFF;*OPC?",
              "CONF:EVAL:STAR 0.000000ms;*OPC?", "CONF:EVAL:STOP 1.000000ms;*OPC?",
              "CONF:SYNC:DOM IQD; *OPC?", "POW:ACH:REF:TXCH:MAN 1"},
             AclrRows("LTE10M", AclrChannels::Form::Reduced),
             {"CONF:MOD:LRAN 30.0; *OPC?"},
             kAcquisitionAndUpdate})));
    EXPECT_EQ(Stored("WvSegName"), "LTE20M100RB");
    EXPECT_EQ(Stored("TxStandard"), "LTE10M");
    EXPECT_EQ(Stored("LastQ27AcqMode"), "Sync");
    EXPECT_THAT(ResultsNamed("DPD Loop"), ElementsAre(StartsWith("0 DPD Loop ms ")));
    EXPECT_THAT(ResultsNamed("Exec Q27"), ElementsAre(StartsWith("0 Exec Q27 ms ")));
    EXPECT_EQ(OpenTimers(), 0);

    // Only Q27Settings marks the application configured.
    runtime->ClearCalls();
    Cycle();
    EXPECT_THAT(Sent(), Contains("SWEEP:TIME:AUTO OFF; *OPC?"));
    EXPECT_THAT(Waited(), ElementsAre("INIT:IMM 90000")); // the waveform is loaded already
}

TEST_F(Q27Test, AfterTheSettingsACycleSendsOnlyThePerPointSteps)
{
    Settings();
    Cycle(); // leaves the acquisition mode "Sync"
    runtime->ClearCalls();

    Cycle({.frequency = 1950.0, .standard = "WCDMA", .segment = "other"});

    EXPECT_THAT(Sent(),
                ElementsAreArray(
                    Concat({{"INST:SEL Amplifier;*OPC?", "SWE:TIME:AUTO ON; *OPC?",
                             "CONF:GEN:POW:LEV -12.340000;*OPC?", "FREQ:CENT 1950.000000 MHz;*OPC?",
                             "TRIG:SEQ:HOLD 0.500000ms; *OPC?;"},
                            kReferenceTransfer,
                            {"CONF:SYNC:STAT 1; *OPC?"}, // forced again by Init's ForceScpi
                            kAcquisitionAndUpdate})));
    EXPECT_EQ(Stored("TxStandard"), "LTE10M");
    EXPECT_EQ(Stored("WvSegName"), "LTE_FDD_10M50RB");
}

TEST_F(Q27Test, GeneratorLevelsAreCutToHundredthsTowardZero)
{
    struct LevelCase
    {
        double level;
        std::string sent;
    };
    for (const auto& c : {LevelCase{-12.349, "-12.340000"}, LevelCase{5.999, "5.990000"},
                          LevelCase{-0.005, "-0.000000"}, LevelCase{30.0, "30.000000"},
                          LevelCase{3e9, "3000000000.000000"}})
    {
        SCOPED_TRACE(c.sent);
        runtime->ClearCalls();
        Cycle({.level = c.level, .pep = c.level});
        const Lines sent = Sent();
        EXPECT_THAT(sent, Contains("CONF:GEN:POW:LEV " + c.sent + ";*OPC?"));
        EXPECT_THAT(sent, Contains("CONFigure:REFSignal:CWF:DPIPower " + c.sent + "; *OPC?"));
    }
}

TEST_F(Q27Test, ARedReferenceSignalIsRetriedNineTimesBeforeTheSettings)
{
    struct RetryCase
    {
        int redAnswers; // before the first other answer
        std::size_t transfers;
        bool gaveUp;
    };
    for (const auto& c : {RetryCase{0, 1, false}, RetryCase{3, 4, false}, RetryCase{9, 10, true},
                          RetryCase{40, 10, true}})
    {
        SCOPED_TRACE(c.redAnswers);
        MakeBlock(false);
        InitAndClear();
        runtime->SetAnswer(kDpdState, "GRE\n");
        for (int i = 0; i < c.redAnswers; ++i)
            runtime->QueueAnswer(kReferenceState, "RED\n");
        runtime->SetAnswer(kReferenceState, "GRE\n");

        Cycle();

        const Lines sent = Sent();
        EXPECT_EQ(CountOf(sent, kWriteReference), c.transfers);
        EXPECT_EQ(CountOf(sent, kReferenceState), c.transfers);
        EXPECT_EQ(Logged("1 Q27 is not able to receive the waveform from the generator."),
                  c.gaveUp);
    }
}

TEST_F(Q27Test, LaterCyclesTransferTheReferenceOnceWhateverItsState)
{
    Settings();
    runtime->ClearCalls();
    runtime->SetAnswer(kReferenceState, "RED\n");
    Cycle();
    EXPECT_EQ(CountOf(Sent(), kWriteReference), 1u);
    EXPECT_FALSE(Logged("1 Q27 is not able to receive the waveform from the generator."));
}

TEST_F(Q27Test, TheDpdUpdateIsPolledFiftyTimesFifteenMillisecondsApart)
{
    struct PollCase
    {
        std::vector<std::string> answers; // queued before "GRE\n"
        std::size_t polls;
        bool gaveUp;
    };
    const PollCase cases[] = {
        {{}, 1, false},
        {{"RED\n", "GRE", "GREEN\n"}, 4, false}, // only "GRE" and a line feed confirm
        // The answer to the fiftieth poll is not looked at.
        {std::vector<std::string>(50, "RED\n"), 51, true},
    };
    std::vector<std::chrono::steady_clock::time_point> polls;
    runtime->SetOnCall(
        [&](const RecordedCall& call)
        {
            if (call.name == "VisaQueryConn" && call.args.size() > 1 && call.args[1] == kDpdState)
                polls.push_back(std::chrono::steady_clock::now());
        });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.polls);
        runtime->ClearCalls();
        polls.clear();
        for (const auto& answer : c.answers)
            runtime->QueueAnswer(kDpdState, answer);
        Cycle();
        EXPECT_EQ(CountOf(Sent(), kDpdState), c.polls);
        EXPECT_EQ(Logged("1 Q27 is not able to send DPD Tables to VGR."), c.gaveUp);
        EXPECT_THAT(ResultsNamed("DPD Loop"), SizeIs(1));
        for (std::size_t i = 1; i < polls.size(); ++i)
            EXPECT_GE(polls[i] - polls[i - 1], std::chrono::milliseconds(15));
    }
    runtime->SetOnCall(nullptr);
}

TEST_F(Q27Test, WithoutUpdateNoTableIsTransferred)
{
    Cycle({.update = false});
    EXPECT_THAT(Sent(), Not(Contains(StartsWith("CONFigure:DPD"))));
    EXPECT_THAT(Sent(), Not(Contains(kDpdState)));
    EXPECT_EQ(Sent().back(), "wait INIT:IMM 90000");
    EXPECT_THAT(ResultsNamed("DPD Loop"), SizeIs(1));
}

TEST_F(Q27Test, TheDpdTableIsNamedAfterTheTestStep)
{
    block->SetContextWord1(17);
    Cycle();
    EXPECT_THAT(
        Sent(),
        Contains("CONFigure:DPD:FNAM '/var/user/GeneratorFiles/DPDTables/DpdFile17';*OPC?"));
}

TEST_F(Q27Test, ACycleBeforeTheSettingsLoadsTheWaveformOnlyWithTheArbOn)
{
    struct ArbCase
    {
        bool arb;
        std::string waveform;
        std::string segment;
        Lines waits;
    };
    const ArbCase cases[] = {
        {false, "multistd_2", "LTE20M100RB", {"INIT:IMM 90000"}},
        {true,
         "lte10m_61_44",
         "",
         {"CONFigure:REFSignal:CWF:FPATh 'c:/T_M/Instr/user/Waveforms/lte10m_61_44.wv' 4000",
          "INIT:IMM 90000"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.waveform);
        MakeBlock(false);
        InitAndClear();
        runtime->SetAnswer(kDpdState, "GRE\n");
        Cycle({.arb = c.arb, .waveform = c.waveform, .segment = c.segment});
        EXPECT_EQ(Waited(), c.waits);
        EXPECT_EQ(CountOf(Sent(), "TRAC:IQ:SRAT 61.44MHz; *OPC?"),
                  c.waveform == "lte10m_61_44" ? 1u : 0u);
        if (c.arb)
        {
            EXPECT_EQ(Stored("WvName"), c.waveform);
            EXPECT_EQ(Stored("WvSegName"),
                      "LTE20M100RB"); // as before: only the loaded name is stored
        }
    }
}

TEST_F(Q27Test, AStandardWithoutReducedFormIsStoredAndThenNotSentBySettings)
{
    Cycle({.standard = "LTE3M"});
    EXPECT_THAT(Sent(), Not(Contains(StartsWith("POWer:ACHannel:"))));
    EXPECT_EQ(Stored("TxStandard"), "LTE3M");

    runtime->ClearCalls();
    Settings({.standard = "LTE3M"});
    EXPECT_THAT(Sent(), Not(Contains(StartsWith("POWer:ACHannel:"))));
}

TEST_F(Q27Test, OnlyTheZr9FamilyGetsTheFullIqLevel)
{
    runtime->DeviceParams().Set(kConn, "AnalyzerType", std::string("ZR4"));
    Cycle();
    EXPECT_THAT(Sent(), Not(Contains("INP:IQ:FULL:LEV 5; *OPC?")));
}

TEST_F(Q27Test, CycleFailuresLeaveThroughTheBlockFunctionAndLeakNoTimer)
{
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1073807339); // the waveform load
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1073807339); // the acquisition
    runtime->SetStatus("VisaGetStatus", -1073807339);
    EXPECT_EQ(FailureOf([&] { Cycle(); }), "TMAnalyzer set Q27 Acq Mode failed.");
    EXPECT_THAT(ResultsNamed("Exec Q27"), IsEmpty());
    EXPECT_EQ(OpenTimers(), 0);

    // Past the acquisition mode, a failed acquisition still updates and times.
    runtime->SetStatus("VisaGetStatus", 0);
    Settings();
    runtime->ClearCalls();
    runtime->QueueStatus("VisaWriteAndWaitTillDone", -1073807339);
    runtime->SetOnCall(
        [&](const RecordedCall& call)
        {
            if (call.name == "VisaWriteAndWaitTillDone")
                runtime->SetStatus("VisaGetStatus", -1073807339);
        });
    EXPECT_EQ(FailureOf([&] { Cycle(); }), "TMAnalyzer execute Q27 failed.");
    runtime->SetOnCall(nullptr);
    EXPECT_THAT(Sent(), Contains(kDpdState));
    EXPECT_THAT(ResultsNamed("Exec Q27"), SizeIs(1));
    EXPECT_EQ(OpenTimers(), 0);
}

TEST_F(Q27Test, TheGeneratorVariantsRunACycleWithTheGeneratorsSettings)
{
    struct VariantCase
    {
        bool update;
        std::size_t dpdCommands;
    };
    for (const auto& c : {VariantCase{true, 1}, VariantCase{false, 0}})
    {
        SCOPED_TRACE(c.update);
        MakeBlock(false);
        InitAndClear();
        runtime->SetAnswer(kDpdState, "GRE\n");
        QueueGenerator({.level = 5.999,
                        .pep = -12.349,
                        .waveform = "multistd_2",
                        .segment = "LTE_FDD_5M25RB",
                        .arbEnabled = true});
        const double lapsed = c.update
                                  ? block
                                        ->ExecuteQ27WithUpdate(1930.0, 0.25, 0.0, 0.0, 0.15, 0.0,
                                                               1.0, 30.0, "DUT_OUT", "LTE5M")
                                        ->GetLapsedTime()
                                  : block
                                        ->ExecuteQ27NoUpdate(1930.0, 0.25, 0.0, 0.0, 0.15, 0.0, 1.0,
                                                             30.0, "DUT_OUT", "LTE5M")
                                        ->GetLapsedTime();
        EXPECT_EQ(lapsed, 0.0);
        const Lines sent = Sent();
        EXPECT_THAT(sent, Contains("CONF:GEN:POW:LEV 5.990000;*OPC?"));
        EXPECT_THAT(sent, Contains("CONFigure:REFSignal:CWF:DPIPower -12.340000; *OPC?"));
        EXPECT_THAT(sent, Contains("FREQ:CENT 1930.000000 MHz;*OPC?"));
        EXPECT_THAT(sent, Contains("TRIG:SEQ:HOLD 0.250000ms; *OPC?;"));
        EXPECT_THAT(sent, Contains(AclrRows("LTE5M", AclrChannels::Form::Reduced).front()));
        EXPECT_THAT(Waited(), Contains("CONFigure:REFSignal:CWF:FPATh "
                                       "'c:/T_M/Instr/user/Waveforms/LTE_FDD_5M25RB.wv' 4000"));
        EXPECT_EQ(CountOf(sent, "CONFigure:DPD:UPDate"), c.dpdCommands);
        EXPECT_THAT(ResultsNamed("Exec Q27"), SizeIs(1));
    }
}

TEST_F(Q27Test, TheVariantsNeedTheGeneratorAndTheWorker)
{
    EXPECT_EQ(FailureOf(
                  [&] {
                      block->ExecuteQ27WithUpdate(1920.0, -1.0, 0.0, 0.0, 0.15, 0.0, 1.0, 30.0, "",
                                                  "LTE10M");
                  }),
              "SendSyncMsgData call within SendSyncGetSigGenSettings returned NULL.");
    EXPECT_THAT(Sent(), IsEmpty());

    const std::string noWorker =
        ", Worker is not initialized. Please add the 'Init' BlockFunction to your test procedure.";
    MakeBlock(false);
    QueueGenerator();
    EXPECT_EQ(FailureOf(
                  [&] {
                      block->ExecuteQ27NoUpdate(1920.0, -1.0, 0.0, 0.0, 0.15, 0.0, 1.0, 30.0, "",
                                                "LTE10M");
                  }),
              noWorker);
    EXPECT_EQ(FailureOf([&] { Cycle(); }), noWorker);
    EXPECT_EQ(FailureOf(
                  [&]
                  {
                      block->Q27Settings(1920.0, -1.0, 0.0, 0.0, 0.15, 0.0, 1.0, 30.0, "PmFirst",
                                         "", "LTE10M", "multistd_2/LTE_FDD_10M50RB", false, 5.0);
                  }),
              noWorker);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
