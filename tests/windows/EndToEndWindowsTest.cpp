// Two Windows processes: this test is the runtime, built with the project's
// runtime-side link code; VarnockBlockSurrogate.exe hosts the real
// B_DeviceTMAnalyzer.dll; the channels between them are named pipes of
// CommunicationChannel.dll. The block runs in emulation mode, so the test's
// scripted instrument only serves its log and device-parameter calls.

#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "tests/link/ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <mutex>

using namespace Tollmark::Varnock::Runtime::Link;
using LinkTest::ScriptedInstrument;

namespace
{

std::string TextField(std::string text, std::size_t capacity)
{
    text.resize(capacity, '\0');
    return text;
}

template <class T> void Put(std::vector<std::uint8_t>& payload, std::size_t offset, const T& value)
{
    std::memcpy(payload.data() + offset, &value, sizeof value);
}

// InitType: payload 564 bytes.
RecordBytes InitRecord(const std::string& resource)
{
    std::vector<std::uint8_t> payload(564, 0);
    const std::string visa = TextField(resource, 255);
    std::memcpy(payload.data() + 1, visa.data(), visa.size());
    payload[258] = 1; // DisplayUpdate
    const std::string ip = TextField("192.168.0.2", 255);
    std::memcpy(payload.data() + 259, ip.data(), ip.size());
    Put(payload, 514, 10);   // RfAttenuation
    Put(payload, 518, 10.0); // RefLevel
    Put(payload, 526, 0.0);  // RefLevelOffset
    const std::string osc = TextField("INT", 30);
    std::memcpy(payload.data() + 534, osc.data(), osc.size());
    return BlockLink::MakeRecord({1, 7, 0, 1, 0}, payload);
}

// The reply text of a text reply record: NUL-terminated from byte 25 on.
std::string ReplyText(const std::optional<RecordBytes>& record)
{
    if (!record || record->size() <= 25)
        return "<no record>";
    return std::string(reinterpret_cast<const char*>(record->data() + 25));
}

class EndToEndWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A group of pipes of this test's own; the host inherits it.
        const std::string group = "varnock-e2e-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(SetEnvironmentVariableA("VARNOCK_CHANNEL_DIR", group.c_str()));
        _putenv_s("VARNOCK_CHANNEL_DIR", group.c_str());
        hostOptions.hostPath = VARNOCK_HOST_PATH;
        hostOptions.libraryPath = VARNOCK_BLOCK_LIBRARY_PATH;
        HostInstance instance;
        instance.name = "Analyzer";
        instance.label = "TMAnalyzer";
        instance.blockChannel = "analyzer-block";
        instance.runtimeChannel = "analyzer-runtime";
        instance.logLevel = 4;
        instance.emulation = true;
        hostOptions.instances.push_back(instance);
        hostOptions.onLine = [this](HostStream, const std::string& line)
        {
            std::lock_guard<std::mutex> lock(hostLinesMutex);
            hostLines += line + "\n";
        };
        linkOptions.instance = instance.name;
        linkOptions.blockChannel = instance.blockChannel;
        linkOptions.runtimeChannel = instance.runtimeChannel;
    }

    ExecuteResult Run(const std::string& functionId, RecordBytes record)
    {
        ExecuteCall call;
        call.functionId = functionId;
        call.resultTag = functionId + "#1";
        call.replyRoute = "Sequencer";
        call.record = std::move(record);
        return link->Execute(call);
    }

    std::string HostLines()
    {
        std::lock_guard<std::mutex> lock(hostLinesMutex);
        return hostLines;
    }

    HostOptions hostOptions;
    BlockLinkOptions linkOptions;
    ScriptedInstrument instrument;
    std::unique_ptr<BlockLink> link;
    std::mutex hostLinesMutex;
    std::string hostLines;
};

} // namespace

TEST_F(EndToEndWindows, TheHostRunsTheBlockOverNamedPipesAndStopsCleanly)
{
    link = std::make_unique<BlockLink>(linkOptions, instrument);
    SurrogateHost host(hostOptions);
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
    EXPECT_TRUE(instrument.Logged("4 Executing block function: B_DeviceTMAnalyzer Init"));

    CheckResult check = link->Check();
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(check.passed);

    CatchResult caught = link->Catch();
    EXPECT_TRUE(caught.ok) << caught.error;

    EXPECT_EQ(host.Stop(std::chrono::seconds(60)), kHostStopped) << HostLines();
    EXPECT_TRUE(link->Stopped());
    EXPECT_EQ(link->ServingError(), "");
}

TEST_F(EndToEndWindows, HostExitsWhenItsInputEnds)
{
    link = std::make_unique<BlockLink>(linkOptions, instrument);
    SurrogateHost host(hostOptions);
    ASSERT_TRUE(host.WaitReady(std::chrono::seconds(60))) << HostLines();
    host.CloseInput();
    EXPECT_EQ(host.WaitExit(std::chrono::seconds(60)), std::optional<int>(kHostRuntimeGone))
        << HostLines();
}
