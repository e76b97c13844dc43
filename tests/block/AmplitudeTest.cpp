// AmplitudeSettings: every branch with its device-parameter rules.
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The record's fields, defaults as the definition document gives them.
struct AmplitudeArguments
{
    bool attModeAuto = false;
    bool mechAtt = false;
    double mechAttVal = -999;
    std::string elecAtt = "Keep";
    double elecAttVal = -999;
    bool lvlOff = false;
    double lvlOffVal = -999;
    std::string refLvl = "Keep";
    double refLvlVal = -999;
    std::string inputCoupling = "Keep";
    std::string preamp = "Keep";
};

constexpr const char* kErrorQuery = "query SYStem:ERRor?";

class AmplitudeTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitFresh(true, true);
    }

    // Init without forcing, then the parameter set as the runtime's open
    // leaves it: defaults, every one dirty.
    void InitFresh(bool elecAttAvailable, bool preampAvailable)
    {
        InitArguments init;
        init.forceScpi = false;
        init.elecAtt = elecAttAvailable;
        init.preamp = preampAvailable;
        if (elecAttAvailable)
            runtime->AddOption("H32");
        if (preampAvailable)
            runtime->AddOption("H31");
        InitAndClear(init);
        auto& params = runtime->DeviceParams();
        for (const char* name : {"MechAtt", "ElecAtt"})
            params.Set(kConn, name, -999.0);
        for (const char* name : {"Offset", "RefLvl"})
            params.Set(kConn, name, 0.0);
        for (const char* name : {"AttenuationAuto", "ElecAttState", "PreampState"})
            params.Set(kConn, name, false);
        params.Set(kConn, "InputCoupling", std::string("AC50"));
        for (const char* name : {"AttenuationAuto", "MechAtt", "ElecAtt", "ElecAttState", "Offset",
                                 "RefLvl", "PreampState", "InputCoupling"})
            params.SetDirty(kConn, name, true);
    }

    ReplyAmplitudeSettingsTypePtr Run(const AmplitudeArguments& a)
    {
        return block->AmplitudeSettings(a.attModeAuto, a.mechAtt, a.mechAttVal, a.elecAtt.c_str(),
                                        a.elecAttVal, a.lvlOff, a.lvlOffVal, a.refLvl.c_str(),
                                        a.refLvlVal, a.inputCoupling.c_str(), a.preamp.c_str());
    }

    // Runs a once so that everything it sends is recorded, then forgets the calls.
    void Settle(const AmplitudeArguments& a)
    {
        Run(a);
        runtime->ClearCalls();
    }
};

struct AmplitudeCase
{
    const char* name;
    AmplitudeArguments arguments;
    std::vector<std::string> dialogue; // before the error query and the status check
};

class AmplitudeBranches : public AmplitudeTest, public ::testing::WithParamInterface<AmplitudeCase>
{
};

TEST_P(AmplitudeBranches, SendExactlyTheirCommands)
{
    Settle({}); // attenuation mode recorded as manual
    auto reply = Run(GetParam().arguments);
    auto expected = GetParam().dialogue;
    expected.push_back(kErrorQuery);
    expected.push_back("status");
    EXPECT_EQ(Dialogue(), expected);
    EXPECT_EQ(reply->GetReplyMessage(), "1\n");
}

AmplitudeArguments With(std::function<void(AmplitudeArguments&)> change)
{
    AmplitudeArguments a;
    change(a);
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmplitudeBranches,
    ::testing::Values(
        AmplitudeCase{"Defaults", {}, {}},
        AmplitudeCase{"AutoAttenuation",
                      With([](auto& a) { a.attModeAuto = true; }),
                      {"query INPut:ATTenuation:AUTO ON; *OPC?"}},
        AmplitudeCase{"MechanicalAttenuation",
                      With(
                          [](auto& a)
                          {
                              a.mechAtt = true;
                              a.mechAttVal = 10;
                          }),
                      {"query INPut:ATTenuation 10.000000dB; *OPC?"}},
        // Automatic attenuation: no mechanical value, and only the state of the electronic one.
        AmplitudeCase{
            "AutoWithValues",
            With(
                [](auto& a)
                {
                    a.attModeAuto = true;
                    a.mechAtt = true;
                    a.mechAttVal = 10;
                    a.elecAtt = "SetValue";
                    a.elecAttVal = 5;
                }),
            {"query INPut:ATTenuation:AUTO ON; *OPC?", "query INPut:EATT:STATe ON; *OPC?"}},
        AmplitudeCase{"ElectronicAttenuation",
                      With(
                          [](auto& a)
                          {
                              a.elecAtt = "SetValue";
                              a.elecAttVal = 5;
                          }),
                      {"query INPut:EATT:STATe ON; *OPC?", "query INPut:EATT 5.000000dB; *OPC?"}},
        // The stored state is off, but dirty since the open: the analyzer's
        // own state is not known, so it is sent.
        AmplitudeCase{"ElectronicAttenuatorOffWhileUnknown",
                      With([](auto& a) { a.elecAtt = "Off"; }),
                      {"query INPut:EATT:STATe OFF; *OPC?"}},
        AmplitudeCase{"SelectedDefaultValueIsSent",
                      With([](auto& a) { a.lvlOff = true; }),
                      {"query DISPlay:TRACe:Y:RLEVel:OFFSet -999.000000dB; *OPC?"}},
        AmplitudeCase{"AutoLevel",
                      With([](auto& a) { a.refLvl = "Autolevel"; }),
                      {"query ADJust:LEVel; *OPC?"}},
        AmplitudeCase{"ReferenceLevel",
                      With(
                          [](auto& a)
                          {
                              a.refLvl = "SetValue";
                              a.refLvlVal = -10.25;
                          }),
                      {"query DISPlay:TRACe:Y:RLEVel -10.250000dB; *OPC?"}},
        AmplitudeCase{"PreampOn",
                      With([](auto& a) { a.preamp = "On"; }),
                      {"query INPut:GAIN:STATe ON; *OPC?"}},
        AmplitudeCase{"PreampOffWhileUnknown",
                      With([](auto& a) { a.preamp = "Off"; }),
                      {"query INPut:GAIN:STATe OFF; *OPC?"}},
        AmplitudeCase{"Coupling",
                      With([](auto& a) { a.inputCoupling = "DC75"; }),
                      {"query INPut:COUPling:DC; *OPC?", "query INPut:IMPedance 75; *OPC?"}},
        // Choices compare exactly: other spellings keep the setting.
        AmplitudeCase{"UnknownChoicesKeep",
                      With(
                          [](auto& a)
                          {
                              a.elecAtt = "setvalue";
                              a.refLvl = "AutoLevel";
                              a.inputCoupling = "dc75";
                              a.preamp = "ON";
                          }),
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AmplitudeTest, TheFirstCallAfterAnOpenSendsTheAttenuationModeAndRecordsIt)
{
    EXPECT_EQ(Run({})->GetReplyMessage(), "1\n");
    EXPECT_THAT(Dialogue(),
                ElementsAre("query INPut:ATTenuation:AUTO OFF; *OPC?", kErrorQuery, "status"));
    EXPECT_FALSE(runtime->DeviceParams().IsDirty(kConn, "AttenuationAuto"));
}

TEST_F(AmplitudeTest, UnchangedValuesAreNotSentAgainUnlessForced)
{
    AmplitudeArguments a;
    a.mechAtt = true;
    a.mechAttVal = 10;
    a.elecAtt = "SetValue";
    a.elecAttVal = 5;
    a.lvlOff = true;
    a.lvlOffVal = 3;
    a.refLvl = "SetValue";
    a.refLvlVal = -10;
    a.inputCoupling = "AC75";
    a.preamp = "On";
    Settle(a);
    auto& params = runtime->DeviceParams();
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "MechAtt"), 10);
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "ElecAtt"), 5);
    EXPECT_TRUE(params.GetBool(kConn, "ElecAttState"));
    EXPECT_FALSE(params.IsDirty(kConn, "ElecAttState"));
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "Offset"), 3);
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "RefLvl"), -10);
    EXPECT_EQ(params.GetText(kConn, "InputCoupling"), "AC75");
    EXPECT_TRUE(params.GetBool(kConn, "PreampState"));

    Run(a);
    // The attenuator state is always sent with a value.
    EXPECT_THAT(Dialogue(), ElementsAre("query INPut:EATT:STATe ON; *OPC?", kErrorQuery, "status"));

    runtime->ClearCalls();
    params.SetForce(true);
    Run(a);
    EXPECT_THAT(Dialogue(), ElementsAre("query INPut:ATTenuation:AUTO OFF; *OPC?",
                                        "query INPut:ATTenuation 10.000000dB; *OPC?",
                                        "query INPut:EATT:STATe ON; *OPC?",
                                        "query INPut:EATT 5.000000dB; *OPC?",
                                        "query DISPlay:TRACe:Y:RLEVel:OFFSet 3.000000dB; *OPC?",
                                        "query DISPlay:TRACe:Y:RLEVel -10.000000dB; *OPC?",
                                        "query INPut:COUPling:AC; *OPC?",
                                        "query INPut:IMPedance 75; *OPC?", kErrorQuery, "status"));

    runtime->ClearCalls();
    params.SetForce(false);
    params.SetDirty(kConn, "RefLvl", true);
    Run(a);
    EXPECT_THAT(Dialogue(), ElementsAre("query INPut:EATT:STATe ON; *OPC?",
                                        "query DISPlay:TRACe:Y:RLEVel -10.000000dB; *OPC?",
                                        kErrorQuery, "status"));
}

TEST_F(AmplitudeTest, StatesSwitchOffOnlyWhenOn)
{
    auto& params = runtime->DeviceParams();
    params.Set(kConn, "ElecAttState", true);
    params.Set(kConn, "PreampState", true);
    AmplitudeArguments a;
    a.elecAtt = "Off";
    a.preamp = "Off";
    Settle({});
    Run(a);
    EXPECT_THAT(Dialogue(),
                ElementsAre("query INPut:EATT:STATe OFF; *OPC?",
                            "query INPut:GAIN:STATe OFF; *OPC?", kErrorQuery, "status"));
    EXPECT_FALSE(params.GetBool(kConn, "ElecAttState"));
    EXPECT_FALSE(params.IsDirty(kConn, "ElecAttState"));
    EXPECT_FALSE(params.GetBool(kConn, "PreampState"));
}

TEST_F(AmplitudeTest, AnElectronicAttenuationIsRecordedOnlyWhenSent)
{
    struct Case
    {
        const char* name;
        bool firstAuto;
        double recorded;                // ElecAtt after the first call
        std::vector<std::string> again; // what a manual call with the same value sends
    };
    const std::vector<Case> cases = {
        // Automatic attenuation sends no value, so the analyzer holds none.
        {"automatic first",
         true,
         -999,
         {"query INPut:EATT:STATe ON; *OPC?", "query INPut:EATT 7.000000dB; *OPC?"}},
        {"manual first", false, 7, {"query INPut:EATT:STATe ON; *OPC?"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeBlock(false);
        InitFresh(true, true);
        AmplitudeArguments a;
        a.elecAtt = "SetValue";
        a.elecAttVal = 7;
        a.attModeAuto = c.firstAuto;
        Settle(a);
        EXPECT_DOUBLE_EQ(runtime->DeviceParams().GetDouble(kConn, "ElecAtt"), c.recorded);
        EXPECT_TRUE(runtime->DeviceParams().GetBool(kConn, "ElecAttState"));

        a.attModeAuto = false;
        Settle({}); // attenuation mode manual, as the second call asks
        Run(a);
        auto expected = c.again;
        expected.push_back(kErrorQuery);
        expected.push_back("status");
        EXPECT_EQ(Dialogue(), expected);
    }
}

TEST_F(AmplitudeTest, APresetMakesEverySettingGoOutAgain)
{
    AmplitudeArguments on;
    on.mechAtt = true;
    on.mechAttVal = 10;
    on.elecAtt = "SetValue";
    on.elecAttVal = 5;
    on.lvlOff = true;
    on.lvlOffVal = 3;
    on.refLvl = "SetValue";
    on.refLvlVal = -10;
    on.inputCoupling = "DC75";
    on.preamp = "On";
    AmplitudeArguments off;
    off.elecAtt = "Off";
    off.preamp = "Off";
    struct Case
    {
        const char* name;
        AmplitudeArguments arguments;
        bool presetFails;
        std::vector<std::string> dialogue; // before the error query and the status check
    };
    const std::vector<Case> cases = {
        {"values and states on",
         on,
         false,
         {"query INPut:ATTenuation:AUTO OFF; *OPC?", "query INPut:ATTenuation 10.000000dB; *OPC?",
          "query INPut:EATT:STATe ON; *OPC?", "query INPut:EATT 5.000000dB; *OPC?",
          "query DISPlay:TRACe:Y:RLEVel:OFFSet 3.000000dB; *OPC?",
          "query DISPlay:TRACe:Y:RLEVel -10.000000dB; *OPC?", "query INPut:GAIN:STATe ON; *OPC?",
          "query INPut:COUPling:DC; *OPC?", "query INPut:IMPedance 75; *OPC?"}},
        {"states off",
         off,
         false,
         {"query INPut:ATTenuation:AUTO OFF; *OPC?", "query INPut:EATT:STATe OFF; *OPC?",
          "query INPut:GAIN:STATe OFF; *OPC?"}},
        // A failed preset changes nothing: what was recorded still holds.
        {"values after a failed preset", on, true, {"query INPut:EATT:STATe ON; *OPC?"}},
        {"states after a failed preset", off, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeBlock(false);
        InitFresh(true, true);
        Settle(c.arguments);
        Run(c.arguments); // recorded now, whatever the open left dirty
        if (c.presetFails)
            runtime->QueueStatus("VisaWriteAndWaitTillDone", -1);
        (void)FailureOf([&] { block->GetWorker()->Preset(); });
        runtime->SetStatus("VisaGetStatus", 0); // a failed preset leaves the connection usable
        runtime->ClearCalls();
        Run(c.arguments);
        auto expected = c.dialogue;
        expected.push_back(kErrorQuery);
        expected.push_back("status");
        EXPECT_EQ(Dialogue(), expected);
    }
}

TEST_F(AmplitudeTest, AnAnalyzerWithoutAttenuatorOrPreampGetsNeitherCommand)
{
    MakeBlock(false);
    InitFresh(false, false);
    Settle({});
    AmplitudeArguments a;
    a.elecAtt = "SetValue";
    a.elecAttVal = 5;
    a.preamp = "On";
    Run(a);
    EXPECT_THAT(Dialogue(), ElementsAre(kErrorQuery, "status"));
}

TEST_F(AmplitudeTest, AutoLevelIsSentOnEveryCall)
{
    AmplitudeArguments a;
    a.refLvl = "Autolevel";
    Settle(a);
    Run(a);
    EXPECT_THAT(Dialogue(), ElementsAre("query ADJust:LEVel; *OPC?", kErrorQuery, "status"));
}

TEST_F(AmplitudeTest, AWorkerWithABadStatusLogsEveryStepAndRecordsNothing)
{
    runtime->QueueStatus("VisaReadConn", -1);
    std::string ignored;
    block->GetWorker()->SCPIQuery(ignored, "*IDN?");
    runtime->SetStatus("VisaGetStatus", 0); // the connection itself is fine again
    runtime->ClearCalls();

    AmplitudeArguments a;
    a.mechAtt = true;
    a.mechAttVal = 10;
    a.refLvl = "Autolevel";
    a.inputCoupling = "DC50";
    EXPECT_EQ(Run(a)->GetReplyMessage(), "1\n");
    EXPECT_THAT(Console(),
                ElementsAre("1 TMAnalyzer VISA Write INPut:ATTenuation:AUTO ON/OFF failed",
                            "1 TMAnalyzer VISA Write INPut:ATTenuation 10.000000dB failed",
                            "1 TMAnalyzer VISA write ADJust:LEVel",
                            "1 TMAnalyzer VISA Write Input Settings failed"));
    auto& params = runtime->DeviceParams();
    EXPECT_TRUE(params.IsDirty(kConn, "AttenuationAuto"));
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "MechAtt"), -999);
    EXPECT_EQ(params.GetText(kConn, "InputCoupling"), "AC50");

    runtime->ClearCalls();
    Run(a);
    EXPECT_TRUE(Logged("1 TMAnalyzer VISA Write INPut:ATTenuation:AUTO ON/OFF failed"));
}

TEST_F(AmplitudeTest, AFailingStepStopsTheRecordingOfTheLaterOnes)
{
    runtime->QueueStatus("VisaQueryConn", 0);
    runtime->QueueStatus("VisaQueryConn", -2); // the mechanical attenuation
    AmplitudeArguments a;
    a.mechAtt = true;
    a.mechAttVal = 10;
    a.lvlOff = true;
    a.lvlOffVal = 3;
    EXPECT_EQ(FailureOf([&] { Run(a); }), "TMAnalyzer Amplitude Settings failed.");
    EXPECT_TRUE(Logged("1 TMAnalyzer VISA Write INPut:ATTenuation 10.000000dB failed"));
    EXPECT_TRUE(Logged("1 TMAnalyzer VISA Write DISPlay:TRACe:Y:RLEVel:OFFSet 3.000000dB failed"));
    auto& params = runtime->DeviceParams();
    EXPECT_FALSE(params.IsDirty(kConn, "AttenuationAuto"));
    EXPECT_TRUE(params.IsDirty(kConn, "MechAtt"));
    EXPECT_DOUBLE_EQ(params.GetDouble(kConn, "Offset"), 0);
}

TEST_F(AnalyzerBlockTest, AmplitudeSettingsNeedInitAndAnswerTheDefaultReplyInEmulation)
{
    EXPECT_EQ(FailureOf(
                  [&]
                  {
                      block->AmplitudeSettings(false, false, -999, "Keep", -999, false, -999,
                                               "Keep", -999, "Keep", "Keep");
                  }),
              ", Worker is not initialized. Please add the 'Init' BlockFunction to your test "
              "procedure.");
    MakeBlock(true);
    RunInit();
    EXPECT_EQ(block
                  ->AmplitudeSettings(false, false, -999, "Keep", -999, false, -999, "Autolevel",
                                      -999, "Keep", "Keep")
                  ->GetReplyMessage(),
              "Default reply");
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
