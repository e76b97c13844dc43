// Two Windows processes: this test is the runtime, built with the project's
// runtime-side link code; VarnockBlockSurrogate.exe hosts the real
// B_DeviceTMAnalyzer.dll; the channels between them are named pipes of
// CommunicationChannel.dll. The block runs in emulation mode, so the test's
// scripted instrument only serves its log and device-parameter calls.

#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "tests/link/EndToEndSupport.h"
#include "tests/link/ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <mutex>

using namespace Tollmark::Varnock::Runtime::Link;
using LinkTest::InitRecord;
using LinkTest::ReplyText;
using LinkTest::ScriptedInstrument;

namespace
{

class EndToEndWindows : public LinkTest::EndToEndFixture
{
protected:
    void SetUp() override
    {
        // A group of pipes of this test's own; the host inherits it.
        const std::string group = "varnock-e2e-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(SetEnvironmentVariableA("VARNOCK_CHANNEL_DIR", group.c_str()));
        _putenv_s("VARNOCK_CHANNEL_DIR", group.c_str());
        AddAnalyzerInstance(true);
    }
};

} // namespace

TEST_F(EndToEndWindows, TheHostRunsTheBlockOverNamedPipesAndStopsCleanly)
{
    link_ = std::make_unique<BlockLink>(linkOptions_, instrument_);
    SurrogateHost host(hostOptions_);
    ASSERT_TRUE(host.WaitReady(std::chrono::seconds(60))) << HostLines();

    // The reply record: its 25-byte header stamped with the call's context,
    // then the reply text.
    ExecuteResult init = Run("Init", InitRecord("TCPIP::127.0.0.1::5025::SOCKET"));
    ASSERT_TRUE(init.ok) << init.error << "\n" << HostLines();
    EXPECT_TRUE(init.replied);
    ASSERT_TRUE(init.reply.has_value());
    EXPECT_EQ(ReplyText(init.reply), "Init Okay");
    const std::uint32_t repetition = (*init.reply)[0] | (*init.reply)[1] << 8;
    const std::uint32_t step = (*init.reply)[4] | (*init.reply)[5] << 8;
    EXPECT_EQ(repetition, 1u);
    EXPECT_EQ(step, 7u);
    EXPECT_TRUE(instrument_.Logged("4 Executing block function: B_DeviceTMAnalyzer Init"));

    CheckResult check = link_->Check();
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(check.passed);

    CatchResult caught = link_->Catch();
    EXPECT_TRUE(caught.ok) << caught.error;

    EXPECT_EQ(host.Stop(std::chrono::seconds(60)), kHostStopped) << HostLines();
    EXPECT_TRUE(link_->Stopped());
    EXPECT_EQ(link_->ServingError(), "");
}

TEST_F(EndToEndWindows, HostExitsWhenItsInputEnds)
{
    link_ = std::make_unique<BlockLink>(linkOptions_, instrument_);
    SurrogateHost host(hostOptions_);
    ASSERT_TRUE(host.WaitReady(std::chrono::seconds(60))) << HostLines();
    host.CloseInput();
    EXPECT_EQ(host.WaitExit(std::chrono::seconds(60)), std::optional<int>(kHostRuntimeGone))
        << HostLines();
}
