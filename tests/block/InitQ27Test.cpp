// InitQ27: the amplifier set-up with and without options and probe, its
// failures, and the settings it makes stale.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kVisaError = -1073807339;

struct InitQ27Arguments
{
    bool serviceFunctions = true;
    std::string wideband = "AUTO";
    double commonModeOffset = 0.0;
    double probeI = -0.0226;
    double probeQ = -0.02;
    bool devicePreset = true;
    double rSenseDut = 0.05;
};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> Queries(std::initializer_list<const char*> commands)
{
    std::vector<std::string> lines;
    for (const char* command : commands)
        lines.push_back(std::string("query ") + command);
    return lines;
}

const std::vector<std::string> kSpectrum = {
    "query INP:ATT?",
    "query DISP:TRAC:Y:RLEV:OFFS?",
    "query DISP:TRAC:Y:RLEV?",
    "wait SYST:PRES; 5000",
    "write SYST:ERR:CLEar:REm",
    "write SYST:ERR:DISP ON",
    "wait INST:SEL SAN 4000",
    "write *CLS;*WAI",
    "write FREQ:CENT 2GHz;:INIT:CONT OFF",
    "write INP:ATT 10.000000",
    "query DISP:TRAC:Y:RLEV:OFFS 23.500000dB ;*OPC?",
    "write DISP:TRAC:Y:RLEV 29.500000",
    "write SENS:SWE:TYPE FFT;:DET RMS;:CALC:MARK:FUNC:POW:SEL ACP",
    "write :SWE:POIN 601",
    "write CALC:MARK:FUNC:POW:PRES 'multistd';:SENS:SWE:TIME 3ms;*WAI",
    "write POW:ACH:REF:TXCH:MAN 1",
    "query :SWEep:OPTimize SPEed; *OPC?",
};
const std::vector<std::string> kLte = Joined({
    {"option Q63", "wait INST:SEL LTE 4000"},
    Queries({"LAY:REM '1'; *OPC?", "LAY:REM '3'; *OPC?", "LAY:REM '4'; *OPC?", "LAY:REM '5'; *OPC?",
             "FREQ:CENT 2GHz; *OPC?"}),
    {"write CONF:LTE:LDIR UL", "write CONF:LTE:DUPL FDD", "wait  4000"},
    Queries({"UL:DEM:ACON OFF; *OPC?", "SENS:LTE:FRAM:COUN:AUTO OFF; *OPC?",
             "SENS:LTE:FRAM:COUN:STAT ON; *OPC?", "SENS:LTE:FRAM:COUN 1; *OPC?",
             "INIT:CONT OFF; *OPC?"}),
});
const std::vector<std::string> kEvdo = Joined({
    {"option Q59", "wait INST:SEL MDO 4000"},
    Queries({"FREQ:CENT 2GHz; *OPC?", "CONF:CDP:MEAS CDP; *OPC?", "CDP:SMOD AUX; *OPC?",
             "CONF:CDP:SUBT 2; *OPC?", "CDP:LCOD:I '#H3FF80000000'; *OPC?",
             "CDP:LCOD:Q '#H3FF00000001'; *OPC?", "INIT:CONT OFF; *OPC?"}),
});
const std::vector<std::string> kWcdma = Joined({
    {"option Q58", "wait INST:SEL MWCD 4000"},
    Queries({"FREQ:CENT 2GHz; *OPC?", "CDP:BASE SLOT; *OPC?", "INIT:CONT OFF; *OPC?"}),
});
const std::vector<std::string> kHarmonicsAndTrigger = Queries({
    "INST:CRE SAN,'Harmonics'; *OPC?",
    "FREQ:SPAN 20e6; *OPC?",
    "FREQ:CENT 2e9; *OPC?",
    "BANDwidth:Resolution 1e6; *OPC?",
    "INIT:CONT OFF;*OPC?",
    "CALC:MARK:MAX;:INIT:IMM; *OPC?",
    "TRIG:SOUR EXT3; *OPC?",
    "SWEep:TIME:AUTO ON; *OPC?",
});
const std::vector<std::string> kAmplifierUpToProbes = Joined({
    {"option Q27", "wait INST:SEL Amplifier 4000"},
    Queries({"LAY:REPL:WIND '1', ACP;*OPC?", "LAY:REPL:WIND '5', RTAB;*OPC?", "INIT:CONT OFF;*OPC?",
             "TRIG:SOUR EXT3; *OPC?"}),
    {"status"}, // SetQ27AcqMode("NotValid") sends nothing, then checks the connection
    Queries({"TRIG:SEQ:HOLD 0; *OPC?",
             "CONFigure:GENerator:IPConnection:ADDRess '192.168.10.30';*OPC?",
             "POWer:ACHannel:AABW OFF; *OPC?", "TRACe:IQ:SRATe:AUTO OFF; *OPC?",
             "TRACe:IQ:BWID 40MHZ; *OPC?", "TRAC:IQ:WBAN ON; *OPC?",
             "POWer:ACHannel:BANDwidth 9MHz ; *OPC?",
             "POWer:ACHannel:BANDwidth:ACHannel 9MHz; *OPC?", "POW:ACH:SPAC:ACH 10MHz; *OPC?",
             "POWer:ACHannel:ACPairs 2; *OPC?", ":CONF:SYNC:CONF 85; *OPC?",
             ":CONF:GEN:FREQ:CENT:SYNC OFF; *OPC?", "PROB:SET:STAT?; *OPC?"}),
});
const std::vector<std::string> kProbes = Queries({
    "INPut:SELect:BBANalog ON; *OPC?",
    "CONF:PAE:ICH:RES 0.050000; *OPC?",
    "INP:IQ:FULL:LEV 5; *OPC?",
    "CAL:AIQ:HAT:STAT ON; *OPC?",
    "CONF:PAE:ICH:OFFS -0.022600;:CONF:PAE:ICH:MULT 1; *OPC?",
    "CONF:PAE:QCH:OFFS -0.020000;:CONF:PAE:QCH:MULT 1; *OPC?",
});
const std::vector<std::string> kSweepAndModel = Queries({
    "LAY:REPL:WIND '2', PSW;*OPC?",
    ":CONF:PSW:STAT OFF; *OPC?",
    ":CONF:PSW:X:SETT DEL; *OPC?",
    ":CONF:PSW:X:START 0; *OPC?",
    ":CONF:PSW:X:STOP 0.00000005; *OPC?",
    ":CONF:PSW:X:STEP 0.000000005; *OPC?",
    ":CONF:PSW:Z2:RES AMW; *OPC?",
    ":CONFigure:PSWeep:Y:STATe OFF; *OPC?",
    ":CONF:PSW:Y:SETT FREQ; *OPC?",
    ":CONF:PSW:Y:START 1980000000; *OPC?",
    ":CONF:PSW:Y:STOP 1990000000; *OPC?",
    ":CONF:PSW:Y:STEP 10000000; *OPC?",
    ":CONFigure:MODeling:AMAM:ORDer '1-9'; *OPC?",
    ":CONFigure:MODeling:AMPM:ORDer '0-7'; *OPC?",
});

class InitQ27Test : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        Prepare();
    }

    void Prepare(const InitArguments& init = {})
    {
        RunInit(init);
        runtime->SetAnswer("INP:ATT?", "10\n");
        runtime->SetAnswer("DISP:TRAC:Y:RLEV:OFFS?", "23.5\n");
        runtime->SetAnswer("PROB:SET:STAT?; *OPC?", "DET,1\n");
        runtime->ClearCalls();
    }

    void AddAllOptions()
    {
        for (const char* option : {"Q63", "Q59", "Q58", "Q27"})
            runtime->AddOption(option);
    }

    std::string Run(const InitQ27Arguments& a = {})
    {
        return block
            ->InitQ27(a.serviceFunctions, a.wideband.c_str(), a.commonModeOffset, a.probeI,
                      a.probeQ, a.devicePreset, a.rSenseDut)
            ->GetReplyMessage();
    }

    std::vector<std::string> Sent() const
    {
        std::vector<std::string> lines = Dialogue();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with("option"); }),
                    lines.end());
        return lines;
    }
};

TEST_F(InitQ27Test, WithoutOptionsOnlyTheSpectrumHarmonicsAndTriggerStepsRun)
{
    EXPECT_EQ(Run(), "");

    EXPECT_THAT(Dialogue(), ElementsAreArray(Joined({kSpectrum,
                                                     {"option Q63", "option Q59", "option Q58"},
                                                     kHarmonicsAndTrigger,
                                                     {"option Q27", "status"}})));
    auto& params = runtime->DeviceParams();
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "SweepTimeFactor"), 1.0);
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "CurrentOutputLoss"), 23.5);
    EXPECT_TRUE(Logged("3 Configuring the Analyzer...."));
    EXPECT_THAT(Console(), Contains(HasSubstr("3 OK. ")));
}

TEST_F(InitQ27Test, WithEveryOptionAndAProbeTheWholeSetUpRuns)
{
    AddAllOptions();

    EXPECT_EQ(Run(), "");

    EXPECT_THAT(Dialogue(), ElementsAreArray(Joined({kSpectrum,
                                                     kLte,
                                                     kEvdo,
                                                     kWcdma,
                                                     kHarmonicsAndTrigger,
                                                     kAmplifierUpToProbes,
                                                     kProbes,
                                                     kSweepAndModel,
                                                     {"status"}})));
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "LastQ27AcqMode"), "NotValid");
}

TEST_F(InitQ27Test, WithoutAProbeItsSettingsAreSkipped)
{
    runtime->AddOption("Q27");
    for (const char* status : {"NONE\n", "Default reply", "DE\n", "det\n"})
    {
        SCOPED_TRACE(status);
        runtime->SetAnswer("PROB:SET:STAT?; *OPC?", status);
        runtime->ClearCalls();
        Run();
        for (const auto& probe : kProbes)
            EXPECT_THAT(Sent(), Not(Contains(probe)));
    }
}

TEST_F(InitQ27Test, OnlyTheExactZr9UsesTriggerInputThree)
{
    runtime->AddOption("Q27");
    for (const char* family : {"ZR4", "ZR6", "zr9"})
    {
        SCOPED_TRACE(family);
        block->SetValueAnalyzerType(family, kConn);
        runtime->ClearCalls();
        Run();
        const auto sent = Sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "query TRIG:SOUR EXT; *OPC?"), 2);
        EXPECT_THAT(sent, Not(Contains("query TRIG:SOUR EXT3; *OPC?")));
    }
}

TEST_F(InitQ27Test, WithoutPresetTheLevelsAreStillReadAndWrittenBack)
{
    InitQ27Arguments arguments;
    arguments.devicePreset = false;
    Run(arguments);
    auto expected = kSpectrum;
    expected.erase(std::find(expected.begin(), expected.end(), "wait SYST:PRES; 5000"));
    const auto sent = Sent();
    EXPECT_THAT(std::vector<std::string>(sent.begin(), sent.begin() + expected.size()),
                ElementsAreArray(expected));
}

TEST_F(InitQ27Test, ParameterBranchesOfTheAmplifierSetUp)
{
    runtime->AddOption("Q27");
    struct Case
    {
        const char* name;
        InitQ27Arguments arguments;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    auto with = [](auto change)
    {
        InitQ27Arguments a;
        change(a);
        return a;
    };
    const std::vector<Case> cases = {
        {"RSenseDut 0 means 1000",
         with([](auto& a) { a.rSenseDut = 0.0; }),
         {"query CONF:PAE:ICH:RES 1000.000000; *OPC?"},
         {}},
        {"negative RSenseDut",
         with([](auto& a) { a.rSenseDut = -0.5; }),
         {"query CONF:PAE:ICH:RES -0.500000; *OPC?"},
         {}},
        {"wideband OFF",
         with([](auto& a) { a.wideband = "OFF"; }),
         {"query TRAC:IQ:WBAN OFF; *OPC?"},
         {"query TRAC:IQ:WBAN ON; *OPC?"}},
        {"wideband DoNothing",
         with([](auto& a) { a.wideband = "DoNothing"; }),
         {},
         {"query TRAC:IQ:WBAN ON; *OPC?", "query TRAC:IQ:WBAN OFF; *OPC?",
          "query TRAC:IQ:WBAN:MBW DoNothing; *OPC?"}},
        {"wideband 80MHZ",
         with([](auto& a) { a.wideband = "80MHZ"; }),
         {"query TRAC:IQ:WBAN:MBW 80MHZ; *OPC?"},
         {"query TRAC:IQ:WBAN ON; *OPC?"}},
        {"lower-case auto is a bandwidth",
         with([](auto& a) { a.wideband = "auto"; }),
         {"query TRAC:IQ:WBAN:MBW auto; *OPC?"},
         {"query TRAC:IQ:WBAN ON; *OPC?"}},
        {"service functions and common-mode offset change nothing",
         with(
             [](auto& a)
             {
                 a.serviceFunctions = false;
                 a.commonModeOffset = 3.0;
             }),
         {"query TRAC:IQ:WBAN ON; *OPC?", "query CONF:PAE:ICH:RES 0.050000; *OPC?"},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime->ClearCalls();
        EXPECT_EQ(Run(c.arguments), "");
        const auto sent = Sent();
        for (const auto& line : c.present)
            EXPECT_THAT(sent, Contains(line));
        for (const auto& line : c.absent)
            EXPECT_THAT(sent, Not(Contains(line)));
    }
}

TEST_F(InitQ27Test, AWidebandOptionThatCouldEndTheCommandIsNotSent)
{
    runtime->AddOption("Q27");
    InitQ27Arguments arguments;
    arguments.wideband = "40MHZ;*RST";
    const std::string expected =
        "Analyzer Init_Q27. Error - WidebandOption '40MHZ;*RST' is not a plain value; not sent.";
    EXPECT_EQ(Run(arguments), expected);
    EXPECT_TRUE(Logged("1 " + expected));
    for (const auto& line : Sent())
        EXPECT_THAT(line, Not(HasSubstr("WBAN")));
}

TEST_F(InitQ27Test, AFailedWidebandQueryWorsensTheWorkerStatus)
{
    runtime->AddOption("Q27");
    const int before = block->GetWorker()->GetStatus();
    // Fail only the wideband query: every other query answers success.
    runtime->SetOnCall(
        [this](const auto& call)
        {
            if (call.name == "VisaQueryConn" && call.args[1] == "TRAC:IQ:WBAN ON; *OPC?")
                runtime->QueueStatus("VisaQueryConn", kVisaError);
        });
    (void)FailureOf([&] { Run(); });
    runtime->SetOnCall(nullptr);
    EXPECT_EQ(before, 0);
    EXPECT_LT(block->GetWorker()->GetStatus(), 0);
}

TEST_F(InitQ27Test, LoadFailuresAreLoggedAndConcatenatedInOrderWhileTheRunGoesOn)
{
    AddAllOptions();
    runtime->SetStatus("VisaGetStatus", 0); // let the block function answer
    runtime->SetOnCall(
        [this](const auto& call)
        {
            if (call.name == "VisaWriteAndWaitTillDone" && call.args[1].starts_with("INST:SEL"))
                runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError);
        });
    // Fold a failure into the worker status before the step that tests it.
    runtime->QueueStatus("VisaQueryConn", 0);
    runtime->QueueStatus("VisaQueryConn", 0);
    runtime->QueueStatus("VisaQueryConn", 0);
    runtime->QueueStatus("VisaQueryConn", kVisaError); // the reference-level offset

    const std::string reply = Run();
    runtime->SetOnCall(nullptr);

    EXPECT_EQ(reply, "Analyzer Init_Q27: Error - Load Options"
                     "Analyzer Init_Q27 error."
                     "Analyzer Init_Q27. Error - Load LTE option"
                     "Analyzer Init_Q27. Error - Load EVDO option"
                     "Analyzer Init_Q27. Error - Load WCDMA option"
                     "Analyzer Init_Q27. Error - Load Amplifier Option");
    EXPECT_TRUE(Logged("1 Analyzer Init_Q27: Error - Load Options"));
    EXPECT_TRUE(Logged("1 Analyzer Init_Q27 error."));
    EXPECT_THAT(Console(), Contains(HasSubstr("1 FAIL. ")));
    const auto sent = Sent();
    EXPECT_EQ(sent.end()[-2], "query :CONFigure:MODeling:AMPM:ORDer '0-7'; *OPC?");
}

TEST_F(InitQ27Test, ABadConnectionAfterTheRunFailsTheBlockFunction)
{
    runtime->QueueStatus("VisaWriteAndWaitTillDone", 0);
    runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError); // INST:SEL SAN
    // The failure carries what the reply would have: no text is lost.
    EXPECT_EQ(FailureOf([&] { Run(); }),
              "TMAnalyzer Init Q27 failed. Analyzer Init_Q27: Error - Load Options");
}

TEST_F(InitQ27Test, FailuresThatStopTheRun)
{
    struct Case
    {
        const char* name;
        std::function<void()> script;
        const char* failure;
        const char* lastSent;
    };
    const std::vector<Case> cases = {
        {"preset", [this] { runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError); },
         "Analyzer preset error", "wait SYST:PRES; 5000"},
        {"LTE set-up wait",
         [this]
         {
             runtime->AddOption("Q63");
             runtime->SetOnCall(
                 [this](const auto& call)
                 {
                     if (call.name == "VisaWriteAndWaitTillDone" && call.args[1].empty())
                         runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError);
                 });
         },
         "Analyzer Init_Q27: Error - Setting up LTE option! Please try again.", "wait  4000"},
        {"level read-back", [this] { runtime->SetAnswer("DISP:TRAC:Y:RLEV:OFFS?", "OFF\n"); },
         "invalid stod argument", "query DISP:TRAC:Y:RLEV:OFFS?"},
        {"acquisition mode",
         [this]
         {
             runtime->AddOption("Q27");
             runtime->QueueStatus("VisaGetStatus", kVisaError);
         },
         "TMAnalyzer set Q27 Acq Mode failed.", "status"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeBlock(false);
        Prepare();
        c.script();
        EXPECT_EQ(FailureOf([&] { Run(); }), c.failure);
        runtime->SetOnCall(nullptr);
        EXPECT_EQ(Dialogue().back(), c.lastSent);
    }
}

TEST_F(InitQ27Test, TheElectronicAttenuatorIsSwitchedToManualOnlyWhenRequestedAndAvailable)
{
    InitArguments init;
    init.elecAtt = true;
    MakeBlock(false);
    runtime->AddOption("H32");
    Prepare(init);
    Run();
    EXPECT_THAT(Sent(), Contains("write INP:EATT:AUTO OFF"));

    MakeBlock(false); // requested, but the analyzer lacks it
    Prepare(init);
    EXPECT_EQ(FailureOf([&] { Run(); }), "Electrical Step Attenuator is not available.");
    EXPECT_THAT(Sent(), Not(Contains("write INP:EATT:AUTO OFF")));
}

TEST_F(InitQ27Test, APresetMakesEveryRecordedSettingStaleAndTheAclrSetUpTheStandard)
{
    runtime->AddOption("Q27");
    struct Case
    {
        const char* name;
        bool devicePreset;
        bool presetFails;
        bool settingsStale; // RefLvl, PreampState and the rest
        bool standardStale;
    };
    const std::vector<Case> cases = {
        {"preset", true, false, true, true},
        // The default ACLR set-up belongs to no standard, preset or not.
        {"no preset", false, false, false, true},
        {"failed preset", true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        block->SetValueRefLvl(-10.0, kConn);
        block->SetValuePreampState(true, kConn);
        block->SetValueTxStandard("LTE10M", kConn);
        runtime->ClearCalls();
        if (c.presetFails)
            runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError);
        InitQ27Arguments arguments;
        arguments.devicePreset = c.devicePreset;
        (void)FailureOf([&] { Run(arguments); });

        auto& params = runtime->DeviceParams();
        EXPECT_EQ(params.IsDirty(kConn, "RefLvl"), c.settingsStale);
        EXPECT_EQ(params.IsDirty(kConn, "PreampState"), c.settingsStale);
        EXPECT_EQ(params.IsDirty(kConn, "TxStandard"), c.standardStale);
        // Values are kept; only their dirty flags change.
        EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "RefLvl"), -10.0);
        EXPECT_TRUE(params.GetBool(kConn, "PreampState"));
        EXPECT_EQ(params.GetText(kConn, "TxStandard"), "LTE10M");
        // Marked right after the preset, before anything else is sent.
        const auto names = runtime->CallNames();
        const auto dirtyAll = std::find(names.begin(), names.end(), "SetDirtyAllParameters");
        ASSERT_EQ(dirtyAll != names.end(), c.settingsStale);
        if (dirtyAll != names.end())
        {
            EXPECT_EQ(*std::prev(dirtyAll), "VisaWriteAndWaitTillDone");
        }
    }
}

TEST_F(InitQ27Test, ASecondRunRepeatsTheWholeSetUp)
{
    AddAllOptions();
    EXPECT_EQ(Run(), "");
    const auto first = Dialogue();
    runtime->ClearCalls();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Dialogue(), first);
    EXPECT_EQ(runtime->DeviceParams().GetText(kConn, "LastQ27AcqMode"), "NotValid");
}

TEST_F(InitQ27Test, AGeneratorAddressThatCouldEndTheCommandIsNotSent)
{
    runtime->AddOption("Q27");
    block->SetValueSigGenIpAddress("10.0.0.1';*RST;'", kConn);
    const std::string expected = "Analyzer Init_Q27. Error - Generator address '10.0.0.1';*RST;'' "
                                 "is not a plain value; not sent.";
    EXPECT_EQ(Run(), expected);
    EXPECT_TRUE(Logged("1 " + expected));
    for (const auto& line : Sent())
        EXPECT_THAT(line, Not(HasSubstr("IPConnection")));
    // The set-up goes on after the refused step.
    EXPECT_THAT(Sent(), Contains("query TRACe:IQ:BWID 40MHZ; *OPC?"));
}

TEST_F(InitQ27Test, AFailureThatEndsTheRunCarriesTheProblemsMetBeforeIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> script;
        const char* failure;
    };
    // Fails every application change whose command starts with prefix.
    auto failSelect = [this](std::string prefix)
    {
        runtime->SetOnCall(
            [this, prefix](const auto& call)
            {
                if (call.name == "VisaWriteAndWaitTillDone" && call.args[1].starts_with(prefix))
                    runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError);
            });
    };
    const std::vector<Case> cases = {
        {"acquisition mode after the amplifier application",
         [&]
         {
             runtime->AddOption("Q27");
             failSelect("INST:SEL Amplifier");
         },
         "TMAnalyzer set Q27 Acq Mode failed. Analyzer Init_Q27. Error - Load Amplifier Option"},
        {"acquisition mode after every application",
         [&]
         {
             runtime->AddOption("Q27");
             failSelect("INST:SEL");
         },
         // Concatenated as the reply would have them.
         "TMAnalyzer set Q27 Acq Mode failed. Analyzer Init_Q27: Error - Load Options"
         "Analyzer Init_Q27. Error - Load Amplifier Option"},
        {"LTE set-up wait after the LTE application",
         [&]
         {
             runtime->AddOption("Q63");
             runtime->SetOnCall(
                 [this](const auto& call)
                 {
                     if (call.name == "VisaWriteAndWaitTillDone" &&
                         (call.args[1] == "INST:SEL LTE" || call.args[1].empty()))
                         runtime->QueueStatus("VisaWriteAndWaitTillDone", kVisaError);
                 });
         },
         "Analyzer Init_Q27: Error - Setting up LTE option! Please try again. Analyzer "
         "Init_Q27. Error - Load LTE option"},
        {"the attenuator check after the spectrum application",
         [&]
         {
             MakeBlock(false);
             InitArguments init;
             init.elecAtt = true; // requested, but the analyzer lacks it
             Prepare(init);
             failSelect("INST:SEL SAN");
         },
         "Electrical Step Attenuator is not available. Analyzer Init_Q27: Error - Load Options"},
        {"nothing met before: the failure alone",
         [&]
         {
             runtime->AddOption("Q27");
             runtime->QueueStatus("VisaGetStatus", kVisaError);
         },
         "TMAnalyzer set Q27 Acq Mode failed."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeBlock(false);
        Prepare();
        c.script();
        EXPECT_EQ(FailureOf([&] { Run(); }), c.failure);
        runtime->SetOnCall(nullptr);
    }
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
