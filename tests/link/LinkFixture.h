#pragma once
// A block with the channel wrapper and the runtime's end of its link, both in
// this process: a TestBlock of type LinkFakeBlock (the fake library is loaded
// with the test) connected to a BlockLink with a recording handler.

#include "common/Exceptions.h"
#include "runtime/link/BlockLink.h"
#include "tests/link/FakeBlockLibrary.h"
#include "tests/support/TestBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace LinkTest
{

using namespace Tollmark::Varnock::Runtime::Link;

struct ConsoleLine
{
    std::string block;
    int level;
    std::string text;
};

// Records what the tests look at; a few calls answer scripted values.
class RecordingHandler : public RuntimeCallHandler
{
public:
    std::vector<ConsoleLine> Console()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return console;
    }

    void SendLogConsole(const std::string& block, int level, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        console.push_back({block, level, text});
    }
    std::string GetTestProcedureName() override { throw std::runtime_error("xyz"); }
    std::string GetFirmwareVersion(const std::string&) override { return "V2.30.03.001"; }
    std::optional<RecordBytes> SendSyncMsg(const std::string&, const std::string&,
                                           const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<RecordBytes> SendSyncMsgData(const std::string&, const std::string&,
                                               const std::string&, RecordView record) override
    {
        return RecordBytes(record.begin(), record.end());
    }
    std::string GetDeviceParamCharPtr(int, const std::string& name) override
    {
        return deviceText.at(name);
    }
    Flagged<std::string> GetDeviceParamCharPtr1(int, const std::string& name) override
    {
        return {deviceText.at(name), true};
    }
    ComplexValue SnpGetComplexValue(int, const std::string&, double, int, int) override
    {
        return {0.5, -0.25};
    }
    int VisaGetBufferSize(int) override { return 11; }
    std::string VisaGetBuffer(int, int size) override
    {
        return std::string(static_cast<std::size_t>(size), 'b');
    }
    int VisaWriteConn(int, int, std::string_view) override { return 0; }
    void AddTraceColumnFromStringUnit(int, const std::string&, char, const std::string&,
                                      const std::string&, int) override
    {
    }

    std::map<std::string, std::string> deviceText;

private:
    std::mutex mutex;
    std::vector<ConsoleLine> console;
};

// What the fake library does, settable per test.
class ScriptedBlock : public FakeBlockBehaviour
{
public:
    std::function<void(FakeBlockCall&)> onExecute = [](FakeBlockCall&) {};
    std::function<void(const char*, char*)> onCheck = [](const char*, char* result)
    {
        result[0] = 1;
        std::strcpy(result + 1, "all well");
    };
    std::function<void(const char*)> onCatch = [](const char*) {};
    std::map<std::string, int> recordSizes;
    std::vector<FakeBlockCall> calls;

    void Execute(FakeBlockCall& call) override
    {
        calls.push_back(call);
        onExecute(call);
    }
    void Check(const char* blockName, char* result) override { onCheck(blockName, result); }
    void Catch(const char* blockName) override { onCatch(blockName); }
    int ParameterRecordSize(const char* functionId) override
    {
        auto it = recordSizes.find(functionId);
        return it == recordSizes.end() ? -1 : it->second;
    }
};

class LinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/varnock-link-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        channelDir = pattern;
        setenv("VARNOCK_CHANNEL_DIR", channelDir.c_str(), 1);
        settings.name = "Analyzer";
        settings.label = "Label";
        settings.typeName = "LinkFakeBlock";
        settings.blockChannel = "block";
        settings.runtimeChannel = "runtime";
        settings.runtimeMode = 1;
        settings.logLevel = 4;
        LinkFakeBlockInstall(&script);
    }

    void TearDown() override
    {
        block.reset();
        link.reset();
        LinkFakeBlockInstall(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(channelDir, ignored);
    }

    void Start(BlockLinkOptions options = {})
    {
        options.instance = settings.name;
        options.blockChannel = settings.blockChannel;
        options.runtimeChannel = settings.runtimeChannel;
        options.acceptTimeoutMs = 20000;
        link = std::make_unique<BlockLink>(std::move(options), handler);
        block = std::make_unique<Tollmark::Varnock::Testing::TestBlock>(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
    }

    // A raw request on the block-function channel and its raw answer.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request)
    {
        return link->Exchange(request);
    }

    std::string channelDir;
    Tollmark::Varnock::Testing::InstanceSettings settings;
    RecordingHandler handler;
    ScriptedBlock script;
    std::unique_ptr<BlockLink> link;
    std::unique_ptr<Tollmark::Varnock::Testing::TestBlock> block;
};

} // namespace LinkTest
