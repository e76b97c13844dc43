#pragma once

// The worker operations of the EVM measurements with the standard applications.

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;
namespace Evm
{
struct Measurement;
}

// EVM of the amplified signal on the worker's connection.
class EvmWorker
{
public:
    explicit EvmWorker(B_DeviceTMAnalyzerWorker& worker);

    // The EVM (%) of the generator's waveform, chosen by its segment or the
    // record's standard, logged with its timing; -999.0 when not measured.
    double MeasureEvm(const MeasureEvmType& record);
    // EVM of an LTE signal with a fixed resource-block allocation (offset,
    // count) at a bandwidth in MHz; -999.0 when the analyzer gives no number.
    double MeasureEvmLte(int offset, int count, double frequencyMHz, int bandwidthMHz);

private:
    double RunEvmMeasurement(const Evm::Measurement& measurement, double frequencyMHz);

    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
