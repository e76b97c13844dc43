#pragma once

// The analyzer block after Init, with the commands it sends in short form
// and the signal generator block's answers to GetSigGenSettings.

#include "tests/block/AnalyzerBlockFixture.h"

#include "common/MessageRecord.h"

#include <charconv>
#include <string>
#include <vector>

namespace TM_B_DeviceTMAnalyzer::Testing
{

struct GeneratorSettings
{
    double level = -12.349;
    double pep = -2.25;
    std::string waveform = "multistd_2";
    std::string segment = "LTE_FDD_10M50RB";
    bool arbEnabled = true;
};

// A double as the fake runtime records it (shortest round-trip form).
inline std::string FormatDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

class MeasurementTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        InitAndClear();
        // Every path's loss is the negation of the offset Init sent, so output
        // loss look-ups send no command of their own.
        runtime->SetDoubleResult("SendSyncGetPathLoss", -23.5);
        firstFreeTimerId_ = NextTimerId();
    }

    // The next GetSigGenSettings request is answered with these settings.
    void QueueGenerator(const GeneratorSettings& settings = {})
    {
        using namespace Tollmark::Varnock::Common;
        auto reply = CreateRecord<ReplyGetSigGenSettingsType>(ContextOf(*block));
        reply->SetTMGeneratorPow(settings.level);
        reply->SetTMGeneratorPep(settings.pep);
        reply->SetWvName(settings.waveform.c_str());
        reply->SetWvSegName(settings.segment.c_str());
        reply->SetSigGenArbEnabled(settings.arbEnabled);
        runtime->QueueRecord("SendSyncMsgData", reply.release());
    }

    // Every command sent to the analyzer in order: writes and queries as
    // their text, writes waited for as "wait <command> <timeout>"; reads and
    // status checks left out.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> commands;
        for (const auto& line : Dialogue())
        {
            if (line.rfind("write ", 0) == 0)
                commands.push_back(line.substr(6));
            else if (line.rfind("query ", 0) == 0)
                commands.push_back(line.substr(6));
            else if (line.rfind("wait ", 0) == 0)
                commands.push_back(line);
        }
        return commands;
    }

    // Commands sent with a wait for completion, as "<command> <timeout>".
    std::vector<std::string> Waited() const
    {
        std::vector<std::string> commands;
        for (const auto& line : Dialogue())
            if (line.rfind("wait ", 0) == 0)
                commands.push_back(line.substr(5));
        return commands;
    }

    // Results of measured values (kind 1) whose header is one of names.
    std::vector<std::string> Measured(const std::vector<std::string>& names) const
    {
        std::vector<std::string> found;
        for (const auto& line : Results())
            for (const auto& name : names)
                if (line.rfind("1 " + name + " ", 0) == 0)
                    found.push_back(line);
        return found;
    }

    // Block-local timers created and not deleted since SetUp: block timer
    // ids count up from the highest one alive.
    int OpenTimers() const { return NextTimerId() - firstFreeTimerId_; }

    std::size_t GeneratorRequests() const
    {
        std::size_t count = 0;
        for (const auto& call : runtime->CallsNamed("SendSyncMsgData"))
            if (call.args.size() == 2 && call.args[0] == "TMAnalyzerOutPort" &&
                call.args[1] == "GetSigGenSettings")
                ++count;
        return count;
    }

private:
    int NextTimerId() const
    {
        const int id = block->CreateTimer();
        block->DeleteTimer(id);
        return id;
    }

    int firstFreeTimerId_ = 0;
};

} // namespace TM_B_DeviceTMAnalyzer::Testing
