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
        std::lock_guard<std::mutex> lock(mutex_);
        return console_;
    }

    void SendLogConsole(const std::string& block, int level, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        console_.push_back({block, level, text});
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
    std::mutex mutex_;
    std::vector<ConsoleLine> console_;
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
        channelDir_ = pattern;
        setenv("VARNOCK_CHANNEL_DIR", channelDir_.c_str(), 1);
        settings_.name = "Analyzer";
        settings_.label = "Label";
        settings_.typeName = "LinkFakeBlock";
        settings_.blockChannel = "block";
        settings_.runtimeChannel = "runtime";
        settings_.runtimeMode = 1;
        settings_.logLevel = 4;
        LinkFakeBlockInstall(&script_);
    }

    void TearDown() override
    {
        block.reset();
        link_.reset();
        LinkFakeBlockInstall(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(channelDir_, ignored);
    }

    void Start(BlockLinkOptions options = {})
    {
        options.instance = settings_.name;
        options.blockChannel = settings_.blockChannel;
        options.runtimeChannel = settings_.runtimeChannel;
        options.acceptTimeoutMs = 20000;
        link_ = std::make_unique<BlockLink>(std::move(options), handler_);
        block = std::make_unique<Tollmark::Varnock::Testing::TestBlock>(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings_));
    }

    // A raw request on the block-function channel and its raw answer.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request)
    {
        return link_->Exchange(request);
    }

    std::string channelDir_;
    Tollmark::Varnock::Testing::InstanceSettings settings_;
    RecordingHandler handler_;
    ScriptedBlock script_;
    std::unique_ptr<BlockLink> link_;
    std::unique_ptr<Tollmark::Varnock::Testing::TestBlock> block;
};

} // namespace LinkTest
