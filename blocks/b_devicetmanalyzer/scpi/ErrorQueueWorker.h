#pragma once

// The worker operations of the error queue: the saved errors and the
// analyzer's SYST:ERR? answers, logged.

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// The error queue of the worker's connection.
class ErrorQueueWorker
{
public:
    explicit ErrorQueueWorker(B_DeviceTMAnalyzerWorker& worker);

    // Logs the saved errors, then empties the instrument's error queue into
    // the log (at most ten queries); text is the single answer, or
    // "ErrorsCount: N" when there were errors.
    void CheckErrors(std::string& text);
    // Logs each error the VISA layer saved; answers how many.
    int LogSavedErrors();

private:
    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
