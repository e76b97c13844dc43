// The device-parameter store: connections seeded with dirty defaults, text and number
// conversion, and the force flag kept per block.

#include "runtime/services/DeviceParamStore.h"

#include <gtest/gtest.h>

using Tollmark::Varnock::Runtime::DeviceParamStore;

namespace
{

TEST(DeviceParamStore, SeedsEachConnectionWithDirtyDefaults)
{
    DeviceParamStore store({{"RefLvl", "0"}, {"InputCoupling", "AC50"}, {"ElecAttAvail", "false"}});
    EXPECT_EQ(store.GetText(7, "InputCoupling"), "AC50");
    EXPECT_DOUBLE_EQ(store.GetDouble(7, "RefLvl"), 0);
    EXPECT_DOUBLE_EQ(store.GetDouble(7, "ElecAttAvail"), 0);
    EXPECT_TRUE(store.Dirty(7, "RefLvl"));

    store.SetDouble(7, "RefLvl", 10.5);
    store.SetDirty(7, "RefLvl", false);
    EXPECT_DOUBLE_EQ(store.GetDouble(7, "RefLvl"), 10.5);
    EXPECT_FALSE(store.Dirty(7, "RefLvl"));
    EXPECT_DOUBLE_EQ(store.GetDouble(8, "RefLvl"), 0) << "connections are independent";
    EXPECT_TRUE(store.Dirty(8, "RefLvl"));

    store.SetDirtyAll(7);
    EXPECT_TRUE(store.Dirty(7, "RefLvl"));
    EXPECT_DOUBLE_EQ(store.GetDouble(7, "RefLvl"), 10.5) << "marking dirty keeps the value";
}

TEST(DeviceParamStore, ConvertsBetweenTextAndNumberAndKeepsForcePerBlock)
{
    DeviceParamStore store;
    store.SetDouble(1, "Frequency", 1.95e9);
    EXPECT_EQ(store.GetText(1, "Frequency"), "1950000000");
    store.SetText(1, "Frequency", "2e9");
    EXPECT_DOUBLE_EQ(store.GetDouble(1, "Frequency"), 2e9);
    store.SetInt(1, "Count", -3);
    EXPECT_EQ(store.GetInt(1, "Count"), -3);

    store.SetForce("Analyzer", true);
    EXPECT_TRUE(store.Force("Analyzer"));
    EXPECT_FALSE(store.Force("Other"));
}

} // namespace
