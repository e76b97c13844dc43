#pragma once

// The analyzer block class, whose name the block library's interface fixes.

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzerWorker;
namespace Evm
{
struct Measurement;
}

// The analyzer block: every block function hands its record to the worker,
// which holds the instrument sequences, and turns the answer into the reply.
// The worker exists from Init until Close (or the block's end).
class B_DeviceTMAnalyzer : public B_DeviceTMAnalyzerDefinition
{
public:
    explicit B_DeviceTMAnalyzer(Tollmark::Varnock::Common::BlockInstanceDllInfo info);
    ~B_DeviceTMAnalyzer() override;

    // Every block function of the definition document, with the typed call
    // wrappers of the same names kept callable for chaining block functions
    // in-process; the B_DeviceTMAnalyzer*.cpp files of the topic folders
    // implement them, one area of the instrument each.
    B_DEVICETMANALYZER_BLOCK_FUNCTION_OVERRIDES

    // Self-check and abort notification (basics/B_DeviceTMAnalyzerChecks.cpp)
    Tollmark::Varnock::Common::MessagePtr<Tollmark::Varnock::Common::Internal::ReplyCheckBlockType>
    CheckBlock(std::string blockName) override;
    Tollmark::Varnock::Common::MessagePtr<Tollmark::Varnock::Common::Internal::ReplyCatchType>
    Catch(std::string blockName) override;

    // The firmware version in an identity answer; empty (and an error line
    // naming the text after the last comma) when it holds no number.
    std::string ExtractFirmwareVersion(const std::string& identity);
    // Whether the firmware of the named analyzer family is one the block was
    // released for, logging the update and newer-version warnings.
    bool CheckFirmwareVersion(const std::string& deviceName, const std::string& version);

    // EVM of an LTE signal with a fixed resource-block allocation (offset,
    // count) at a bandwidth in MHz; -999.0 when the analyzer gives no number
    // (evm/B_DeviceTMAnalyzerEvm.cpp).
    double MeasureEvmLte(int offset, int count, double frequencyMHz, int bandwidthMHz);

    // Throws a standard exception with the result tag and the request to add
    // Init to the test procedure when there is no worker.
    void EnsureWorker();

    // The worker, or null before Init and after a successful Close.
    B_DeviceTMAnalyzerWorker* GetWorker() const { return worker.get(); }

private:
    double RunEvmMeasurement(const Evm::Measurement& measurement, double frequencyMHz);
    // A worker write that logs no result.
    void WriteUnlogged(const std::string& command);

    // Closes the standard connection of the worker being replaced (when it
    // is open) and destroys it.
    void RetireWorker();

    std::unique_ptr<B_DeviceTMAnalyzerWorker> worker;
    std::uint32_t initTimer = 0;
    std::uint32_t spareTimer = 0;
};

} // namespace TM_B_DeviceTMAnalyzer
