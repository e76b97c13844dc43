// Device-parameter accessors: test and force semantics, connections, writes.
#include "tests/definition/DefinitionFixture.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using DeviceParams = DefinitionTest;

struct DoubleCase
{
    double stored;
    bool dirty;
    bool force;
    double tested;
    bool dirtyOrDiff;
    bool orForced;
};

TEST_F(DeviceParams, DoubleTestAndForceTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DoubleCase cases[] = {
        {1.0e9, false, false, 1.0e9, false, false},
        {1.0e9, false, true, 1.0e9, false, true},
        {1.0e9, true, false, 1.0e9, true, true},
        {1.0e9, true, true, 1.0e9, true, true},
        {1.0e9, false, false, 1.0e9 + 1e-6, true, true}, // no tolerance
        {-999.0, false, false, -999.0, false, false},
        {nan, false, false, nan, true, true}, // NaN differs from everything
        {0.0, false, false, -0.0, false, false},
    };
    for (const DoubleCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.stored) + (c.dirty ? " dirty" : "") +
                     (c.force ? " forced" : "") + " vs " + std::to_string(c.tested));
        block->SetValueFrequency(c.stored);
        if (c.dirty)
            block->SetDirtyFrequency();
        runtime->DeviceParams().SetForce(c.force);
        EXPECT_EQ(block->IsDirtyOrDiffFrequency(c.tested), c.dirtyOrDiff);
        EXPECT_EQ(block->IsDirtyOrDiffOrForcedFrequency(c.tested), c.orForced);
    }
}

struct TextCase
{
    const char* stored;
    bool dirty;
    bool force;
    const char* tested;
    bool dirtyOrDiff;
    bool orForced;
};

TEST_F(DeviceParams, TextTestAndForceTable)
{
    const TextCase cases[] = {
        {"AC50", false, false, "AC50", false, false},
        {"AC50", false, false, "ac50", true, true}, // case-sensitive
        {"AC50", false, false, "AC5", true, true},
        {"AC50", false, true, "AC50", false, true},
        {"AC50", true, false, "AC50", true, true},
        {"", false, false, "", false, false},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.stored) + " vs " + c.tested);
        block->SetValueInputCoupling(c.stored);
        if (c.dirty)
            block->SetDirtyInputCoupling();
        runtime->DeviceParams().SetForce(c.force);
        EXPECT_EQ(block->IsDirtyOrDiffInputCoupling(c.tested), c.dirtyOrDiff);
        EXPECT_EQ(block->IsDirtyOrDiffOrForcedInputCoupling(c.tested), c.orForced);
    }
}

TEST_F(DeviceParams, BoolTestAndForceTable)
{
    struct
    {
        bool stored, dirty, force, tested, dirtyOrDiff, orForced;
    } const cases[] = {
        {true, false, false, true, false, false},
        {true, false, false, false, true, true},
        {false, false, true, false, false, true},
        {false, true, false, false, true, true},
    };
    for (const auto& c : cases)
    {
        block->SetValueAttenuationAuto(c.stored);
        if (c.dirty)
            block->SetDirtyAttenuationAuto();
        runtime->DeviceParams().SetForce(c.force);
        EXPECT_EQ(block->IsDirtyOrDiffAttenuationAuto(c.tested), c.dirtyOrDiff);
        EXPECT_EQ(block->IsDirtyOrDiffOrForcedAttenuationAuto(c.tested), c.orForced);
    }
}

TEST_F(DeviceParams, WritingAgainClearsTheDirtyFlag)
{
    block->SetValueFrequency(1.0e9);
    block->SetDirtyFrequency();
    EXPECT_TRUE(block->IsDirtyOrDiffFrequency(1.0e9));
    block->SetValueFrequency(1.0e9);
    EXPECT_FALSE(block->IsDirtyOrDiffFrequency(1.0e9));
}

TEST_F(DeviceParams, WriteStoresTheValueThenClearsTheFlagUnderTheParametersName)
{
    block->SetValueAnalyzerType("ZR4");
    const auto calls = runtime->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "SetDeviceParamCharPtr");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"0", "AnalyzerType", "4", "ZR4"}));
    EXPECT_EQ(calls[1].name, "SetDeviceParamDirtyFlag");
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"0", "AnalyzerType", "false"}));
}

TEST_F(DeviceParams, FailedFlagUpdateLeavesTheValueStoredAndTheFlagAsItWas)
{
    block->SetValueRefLvl(1.0);
    block->SetDirtyRefLvl();
    runtime->FailOn("SetDeviceParamDirtyFlag", "runtime gone");
    EXPECT_THROW(block->SetValueRefLvl(2.0), std::runtime_error);
    runtime->ClearFailures();
    EXPECT_EQ(runtime->DeviceParams().GetDouble(0, "RefLvl"), 2.0);
    EXPECT_TRUE(runtime->DeviceParams().IsDirty(0, "RefLvl"));
}

TEST_F(DeviceParams, ConnectionsAreIndependent)
{
    block->SetValueFrequency(1.0, 5);
    block->SetValueFrequency(2.0, 6);
    block->SetDirtyFrequency(6);
    EXPECT_FALSE(block->IsDirtyOrDiffFrequency(1.0, 5));
    EXPECT_TRUE(block->IsDirtyOrDiffFrequency(2.0, 6));
    bool flag = true;
    EXPECT_EQ(block->GetValueFrequency(5, flag), 1.0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(block->GetValueFrequency(6, flag), 2.0);
    EXPECT_TRUE(flag);
}

TEST_F(DeviceParams, ReadPassesTheFlagOnAndChangesNothing)
{
    block->SetValueRefLvl(-10.0);
    block->SetDirtyRefLvl();
    bool flag = false;
    EXPECT_EQ(block->GetValueRefLvl(flag), -10.0);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(runtime->DeviceParams().IsDirty(0, "RefLvl"));

    block->SetValueWvName("multistd_2");
    EXPECT_EQ(block->GetValueWvName(flag), "multistd_2");
    EXPECT_FALSE(flag);
    block->SetValuePreampState(true);
    EXPECT_TRUE(block->GetValuePreampState(flag));
}

TEST_F(DeviceParams, DirtyAllMakesEveryTestTrueUntilWrittenAgain)
{
    block->SetValueFrequency(1.0);
    block->SetValueTxStandard("LTE10M");
    block->SetDirtyAllParameters();
    EXPECT_TRUE(block->IsDirtyOrDiffFrequency(1.0));
    EXPECT_TRUE(block->IsDirtyOrDiffTxStandard("LTE10M"));
    block->SetValueFrequency(1.0);
    EXPECT_FALSE(block->IsDirtyOrDiffFrequency(1.0));
    EXPECT_TRUE(block->IsDirtyOrDiffTxStandard("LTE10M"));
    EXPECT_EQ(runtime->CallsNamed("SetDirtyAllParameters").at(0).args,
              std::vector<std::string>{"0"});
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
