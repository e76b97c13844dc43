#pragma once

// The worker operations of output loss: the path-loss look-up and the
// reference-level offset it becomes.

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// The output correction of the worker's connection, each value sent only
// when it changed.
class OutputLossWorker
{
public:
    explicit OutputLossWorker(B_DeviceTMAnalyzerWorker& worker);

    // Looks the loss of an RF path up at a frequency (MHz) and applies its
    // negation as the reference-level offset, unless path and frequency are
    // those of the last look-up. Logs the look-up time either way.
    void SetOutputLoss(const std::string& path, double frequencyMHz);
    // Sends the reference-level offset (dB) unless it is the one last sent.
    void SetOutputCorrection(double offset);

private:
    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
