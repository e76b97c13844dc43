#include "common/BlockInstanceDllInfo.h"
#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Tollmark::Varnock;
using Testing::InstanceSettings;
using Testing::MakeInstanceInfo;
using Testing::TestBlock;

namespace
{

// A fake that reports its destruction.
class TrackedFake : public Testing::FakeRuntimeWrapper
{
public:
    explicit TrackedFake(bool& destroyedFlag) : destroyed_(destroyedFlag) {}
    ~TrackedFake() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

std::string ExceptionText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(no exception)";
}

TEST(InstanceRecord, WrapperPointerAtOddOffsetSurvivesByteCopies)
{
    unsigned char raw[sizeof(Common::BlockInstanceDllInfo)] = {};
    auto* wrapper = reinterpret_cast<Common::IRuntimeWrapper*>(std::uintptr_t{0x1122334455667788});
    std::memcpy(raw + 333, &wrapper, sizeof wrapper);
    const std::uint32_t mode = 1;
    std::memcpy(raw + 328, &mode, sizeof mode);
    raw[332] = 1;

    Common::BlockInstanceDllInfo info;
    std::memcpy(&info, raw, sizeof info);
    Common::BlockInstanceDllInfo copy = info; // by value, as the entry point copies it
    Common::IRuntimeWrapper* back = nullptr;
    std::memcpy(&back, reinterpret_cast<const unsigned char*>(&copy) + 333, sizeof back);
    EXPECT_EQ(back, wrapper);
    EXPECT_EQ(+copy.runtimeMode, 1u);
    EXPECT_EQ(+copy.emulationMode, 1);
}

TEST(InstanceRecord, NamesAndSettingsAreCopied)
{
    Testing::BlockWithFake fixture({.name = "Analyzer",
                                    .label = "TMAnalyzer",
                                    .typeName = "B_DeviceTMAnalyzer",
                                    .logLevel = 3,
                                    .runtimeMode = 7, // not looked at with a wrapper
                                    .emulation = true});
    auto& block = *fixture.block;
    EXPECT_EQ(block.GetBlockName(), "Analyzer");
    EXPECT_EQ(block.GetBlockLabel(), "TMAnalyzer");
    EXPECT_EQ(block.GetBlockTypeName(), "B_DeviceTMAnalyzer");
    EXPECT_EQ(block.GetBlockLogLevel(), 3u);
    EXPECT_TRUE(block.GetEmulationMode());
    EXPECT_EQ(block.VisaStdGetConnId(), 0);
    EXPECT_EQ(block.GetResultTag(), "");
    EXPECT_EQ(block.GetSpareText(), "");
    EXPECT_EQ(block.GetRuntimeWrapper(), fixture.runtime);
}

TEST(InstanceRecord, NameFillingAllSixtyFourBytesIsReadWithoutOverrun)
{
    Common::BlockInstanceDllInfo info = MakeInstanceInfo({});
    std::memset(info.blockLabel, 'L', sizeof info.blockLabel); // no terminator
    TestBlock block(info);
    EXPECT_EQ(block.GetBlockLabel(), std::string(64, 'L'));
    EXPECT_EQ(block.GetBlockName(), "TestBlock");
}

TEST(WrapperSelection, UnknownModeWithoutWrapperFails)
{
    for (unsigned int mode : {2u, 3u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ExceptionText([&] { TestBlock block(MakeInstanceInfo({.runtimeMode = mode})); }),
                  "This mode does not exist...");
        EXPECT_THROW(TestBlock(MakeInstanceInfo({.runtimeMode = mode})), Common::StdException);
    }
}

TEST(WrapperSelection, SuppliedWrapperIsAdoptedAndDeletedWithTheBlock)
{
    bool destroyed = false;
    {
        auto* fake = new TrackedFake(destroyed);
        TestBlock block(MakeInstanceInfo({.runtimeMode = 2, .wrapper = fake}));
        EXPECT_EQ(block.GetRuntimeWrapper(), fake);
        block.WaitAll();
        EXPECT_EQ(fake->CountOf("WaitAll"), 1u);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(WrapperSelection, ModeZeroIsTheCustomerWrapper)
{
    TestBlock block(MakeInstanceInfo({.runtimeMode = 0}));
    EXPECT_THROW(block.WaitAll(), Common::FunctionNotSupportedException);
}

TEST(WrapperSelection, ModeOneWithoutChannelsFailsConstruction)
{
    // No block library and no runtime channels here: the channel wrapper cannot start.
    EXPECT_THROW(TestBlock(MakeInstanceInfo({.name = "NoChannels",
                                             .typeName = "B_NotLoadedAnywhere",
                                             .blockChannel = "missing-block-channel",
                                             .runtimeChannel = "missing-runtime-channel",
                                             .runtimeMode = 1})),
                 std::exception);
}

TEST(CallContext, SettersAndGettersAreIndependent)
{
    Testing::BlockWithFake fixture;
    auto& block = *fixture.block;
    block.SetContextWord0(1);
    block.SetContextWord1(2);
    block.SetContextWord2(3);
    block.SetContextByte(4);
    block.SetContextWord3(0xFFFFFFFF);
    EXPECT_EQ(block.GetContextWord0(), 1u);
    EXPECT_EQ(block.GetContextWord1(), 2u);
    EXPECT_EQ(block.GetContextWord2(), 3u);
    EXPECT_EQ(block.GetContextByte(), 4);
    EXPECT_EQ(block.GetContextWord3(), 0xFFFFFFFFu);
    block.SetResultTag("tag");
    block.SetSpareText("spare");
    EXPECT_EQ(block.GetResultTag(), "tag");
    EXPECT_EQ(block.GetSpareText(), "spare");
    EXPECT_TRUE(fixture.runtime->Calls().empty());
}

TEST(Forwarding, GeneralOperationsReachTheWrapperUnchanged)
{
    Testing::BlockWithFake fixture({.logLevel = 1});
    auto& block = *fixture.block;
    auto& runtime = *fixture.runtime;
    runtime.SetTextResult("GetTestProcedureName", "PA test");
    runtime.SetPath(6, "/results/dut1");
    runtime.SetIntResult("GetGlobalLogLevel", 4);
    runtime.SetPathLoss("DUT_OUT", -3.5);

    EXPECT_EQ(block.GetTestProcedureName(), "PA test");
    EXPECT_EQ(block.GetPath(6), "/results/dut1");
    EXPECT_EQ(block.GetGlobalLogLevel(), 4);
    block.SetBlockLogLevel(4);
    EXPECT_EQ(block.GetBlockLogLevel(), 1u); // the runtime's setting, not the filter's
    block.SetFirmwareVersion("2.30.03");
    EXPECT_EQ(block.GetFirmwareVersion(), "2.30.03");
    EXPECT_DOUBLE_EQ(block.SendSyncGetPathLoss(std::string("DUT_OUT"), 1.95e9, 0.0), -3.5);
    EXPECT_TRUE(block.RemoteCopy("a", "b", "c"));
    block.SendSyncLogResultDouble(1, "EVM", "%", 4, 1.25);
    block.SetDeviceParamDouble(3, "RefLvl", 10.0);
    block.SetDeviceParamDirtyFlag(3, "RefLvl", true);
    bool flag = false;
    EXPECT_DOUBLE_EQ(block.GetDeviceParamDouble(3, "RefLvl", flag), 10.0);
    EXPECT_TRUE(flag);
    void* token = nullptr;
    block.SendReplyMsgData(token, "route", nullptr);

    const auto names = runtime.CallNames();
    EXPECT_EQ(names, (std::vector<std::string>{
                         "GetTestProcedureName", "GetPath", "GetGlobalLogLevel", "SetBlockLogLevel",
                         "SetFirmwareVersion", "GetFirmwareVersion", "SendSyncGetPathLoss",
                         "RemoteCopy", "SendSyncLogResultDouble", "SetDeviceParamDouble",
                         "SetDeviceParamDirtyFlag", "GetDeviceParamDouble", "SendReplyMsgData"}));
    EXPECT_EQ(runtime.CallsNamed("SendSyncLogResultDouble")[0].args,
              (std::vector<std::string>{"1", "EVM", "%", "4", "1.25"}));
    EXPECT_EQ(runtime.CallsNamed("SendReplyMsgData")[0].args,
              (std::vector<std::string>{"null", "route"}));
}

TEST(Forwarding, WrapperExceptionsPassThroughAndReleaseTheLock)
{
    Testing::BlockWithFake fixture;
    fixture.runtime->FailOn("WaitAll", "runtime says no");
    EXPECT_EQ(ExceptionText([&] { fixture.block->WaitAll(); }), "runtime says no");
    // The lock was released: the next forwarded call goes through.
    fixture.runtime->ClearFailures();
    EXPECT_NO_THROW(fixture.block->WaitAll());
}

} // namespace
