#pragma once

// The worker operations of the amplifier application's settings and
// measurement cycle: Q27Settings, ExecuteQ27 and the ACLR channel set-up.

#include "blocks/b_devicetmanalyzer/q27/AclrChannels.h"

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;
namespace Q27
{
struct RangeCommands;
}

// The amplifier application on the worker's connection. Whether a
// Q27Settings has configured it is the worker's state (IsQ27Configured).
class Q27Worker
{
public:
    explicit Q27Worker(B_DeviceTMAnalyzerWorker& worker);

    // Configures the amplifier application for one signal once the generator
    // answers (Configure), timed; from then on ExecuteQ27 runs only the
    // per-point steps.
    void Q27Settings(const Q27SettingsType& settings);
    // One DPD measurement cycle: generator level, frequency, hold-off,
    // reference signal, acquisition and, with UpdateSigGen, the DPD table
    // transfer; before any Q27Settings it configures the application too.
    void ExecuteQ27(const ExecuteQ27Type& settings);

    // Sends the ACLR channel set-up of txStandard in the given form when the
    // TxStandard device parameter is dirty or differs, then stores
    // txStandard there (also a standard without a set-up). Query results
    // are folded into the status. Q27Settings uses the full form, ExecuteQ27
    // the reduced one.
    void ConfigureAclrChannels(const std::string& txStandard, AclrChannels::Form form,
                               bool eutraAclr2, double measBandwidthFactor);

private:
    class SelfConfigurationSteps;

    // Reference waveform, trade-off, ranges, ACLR channels, model range and
    // sequence.
    void Configure(const Q27SettingsType& settings);

    // The pieces shared by Q27Settings and ExecuteQ27.
    void LoadReferenceWaveform(const std::string& file, int timeoutMs);
    void RetryReferenceTransfer(std::string lastReply);
    void ApplySampleRateFor(const std::string& waveform);
    void RestartSweepTime();
    void ConfigureRange(const Q27::RangeCommands& commands, double startMs, double stopMs);
    bool LastAcquisitionWasSync();
    void TransferDpdTables();

    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
