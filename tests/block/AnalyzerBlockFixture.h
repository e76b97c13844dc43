#pragma once

// A B_DeviceTMAnalyzer in front of the recording fake runtime, with a
// scripted ZR9 analyzer behind it.

#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TM_B_DeviceTMAnalyzer::Testing
{

using Tollmark::Varnock::Testing::FakeRuntimeWrapper;

inline constexpr const char* kResource = "TCPIP::192.168.10.20::hislip0";
inline constexpr const char* kIdentity = "Tollmark,ZR9-26,101234/026,2.30.03\n";
inline constexpr int kConn = 1; // the fake hands out connection ids from 1

// The parameters of Init, defaults as the definition document gives them.
struct InitArguments
{
    bool forceScpi = true;
    std::string resource = kResource;
    bool elecAtt = false;
    bool preamp = false;
    bool displayUpdate = true;
    std::string sigGenIp = "192.168.10.30";
    int rfAttenuation = 10;
    double refLevel = 29.5;
    double refLevelOffset = 23.5;
    std::string refOsc = "E10";
};

class AnalyzerBlockTest : public ::testing::Test
{
protected:
    void SetUp() override { MakeBlock(false); }

    void MakeBlock(bool emulation, const std::string& resultTag = "")
    {
        block.reset();
        auto fake = std::make_unique<FakeRuntimeWrapper>();
        runtime = fake.get();
        Tollmark::Varnock::Testing::InstanceSettings settings;
        settings.name = "Analyzer";
        settings.label = "TMAnalyzer";
        settings.typeName = "B_DeviceTMAnalyzer";
        settings.logLevel = 4;
        settings.emulation = emulation;
        settings.wrapper = fake.release();
        block = std::make_unique<B_DeviceTMAnalyzer>(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
        block->SetResultTag(resultTag);
        runtime->SetAnswer("*IDN?", kIdentity);
        runtime->SetAnswer("*OPT?", "H32,H31,Q27\n");
        runtime->SetAnswer("*OPC?", "1\n");
        runtime->SetAnswer("DISP:TRAC:Y:RLEV?", "29.5\n");
        runtime->SetDefaultAnswer("1\n");
    }

    ReplyInitTypePtr RunInit(const InitArguments& a = {})
    {
        return block->Init(a.forceScpi, a.resource.c_str(), a.elecAtt, a.preamp, a.displayUpdate,
                           a.sigGenIp.c_str(), a.rfAttenuation, a.refLevel, a.refLevelOffset,
                           a.refOsc.c_str());
    }

    // Init, then forget what it did.
    void InitAndClear(const InitArguments& a = {})
    {
        RunInit(a);
        runtime->ClearCalls();
    }

    // The instrument traffic as short lines: "open <resource> <timeout>",
    // "write <text>", "read <count>", "read binary", "query <command>", "wait <command>
    // <timeout>", "option <name>", "status", "reset status", "close".
    std::vector<std::string> Dialogue() const
    {
        std::vector<std::string> lines;
        for (const auto& call : runtime->Calls())
        {
            const auto& a = call.args;
            if (call.name == "VisaOpenConn")
                lines.push_back("open " + a[0] + " " + a[1]);
            else if (call.name == "VisaCloseConn")
                lines.push_back("close");
            else if (call.name == "VisaWriteConn")
                lines.push_back("write " + a[1]);
            else if (call.name == "VisaReadConn")
                lines.push_back("read " + a[1]);
            else if (call.name == "VisaReadConnBinary")
                lines.push_back("read binary");
            else if (call.name == "VisaQueryConn")
                lines.push_back("query " + a[1]);
            else if (call.name == "VisaWriteAndWaitTillDone")
                lines.push_back("wait " + a[1] + " " + a[2]);
            else if (call.name == "VisaCheckOption")
                lines.push_back("option " + a[1]);
            else if (call.name == "VisaGetStatus")
                lines.push_back("status");
            else if (call.name == "VisaResetStatus")
                lines.push_back("reset status");
        }
        return lines;
    }

    // Console lines as "<level> <text>".
    std::vector<std::string> Console() const
    {
        std::vector<std::string> lines;
        for (const auto& call : runtime->Calls())
            if (call.name == "SendLogConsole" || call.name == "SendSyncLogConsole")
                lines.push_back(call.args.front() + " " + call.args.back());
        return lines;
    }

    bool Logged(const std::string& line) const
    {
        for (const auto& text : Console())
            if (text == line)
                return true;
        return false;
    }

    // Results as "<kind> <header> <unit> <value>" (doubles without decimals argument).
    std::vector<std::string> Results() const
    {
        std::vector<std::string> lines;
        for (const auto& call : runtime->Calls())
        {
            const auto& a = call.args;
            if (call.name == "SendAsyncLogResultDouble")
                lines.push_back(a[0] + " " + a[1] + " " + a[2] + " " + a[4]);
            else if (call.name == "SendAsyncLogResultInt" || call.name == "SendAsyncLogResult")
                lines.push_back(a[0] + " " + a[1] + " " + a[2] + " " + a[3]);
        }
        return lines;
    }

    std::vector<std::string> ResultsNamed(const std::string& header) const
    {
        std::vector<std::string> found;
        for (const auto& line : Results())
            if (line.find(" " + header + " ") != std::string::npos)
                found.push_back(line);
        return found;
    }

    FakeRuntimeWrapper* runtime = nullptr; // owned by the block
    std::unique_ptr<B_DeviceTMAnalyzer> block;
};

// The message of the exception fn throws ("(no exception)" if none).
template <class Fn> std::string FailureOf(Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(no exception)";
}

} // namespace TM_B_DeviceTMAnalyzer::Testing
