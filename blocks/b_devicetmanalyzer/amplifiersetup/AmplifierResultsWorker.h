#pragma once

// The worker operations that read the amplifier measurement's results: the
// AM/AM and AM/PM traces, compression points and ACLR values.

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// The results of the last amplifier measurement on the worker's connection.
class AmplifierResultsWorker
{
public:
    explicit AmplifierResultsWorker(B_DeviceTMAnalyzerWorker& worker);

    // Reads the AM/AM and/or AM/PM trace of the last measurement as binary
    // floats and logs it as a result trace; the analyzer is left in ASCII format.
    void SaveTrace(bool amAm, bool amPm);
    // Logs gain-corrected 1, 2 and 3 dB compression points (when
    // writeToResults) and the ACLR values; answers how many points the
    // analyzer had.
    int ReadCompressionPoints(bool writeToResults);

private:
    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
