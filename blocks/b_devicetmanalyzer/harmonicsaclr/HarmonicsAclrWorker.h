#pragma once

// The worker operations of the spectrum-channel measurements: harmonics and
// multi-carrier ACLR.

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// Harmonics and ACLR in the spectrum channels of the worker's connection;
// each measurement logs its timing result.
class HarmonicsAclrWorker
{
public:
    explicit HarmonicsAclrWorker(B_DeviceTMAnalyzerWorker& worker);

    // Logs the peak level of every harmonic from the second to the record's
    // order; answers the last (-999.0 when none is measured).
    double MeasureHarmonics(const MeasureHarmonicsType& record);
    // The multi-carrier ACLR of the record's standard, each value logged
    // with the layout's correction.
    void SpectrumAclr(const SpectrumACLRType& record);

private:
    // The peak level (dBm) of the order-th harmonic of a carrier (MHz), with
    // a span of order times the standard's signal bandwidth; 0.0 when the
    // analyzer answers no number.
    double MeasureHarmonic(double frequencyMHz, int order, const std::string& standard);

    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
