// The worker's SCPI pass-through: write (and wait), read and query on the
// standard connection, for the block functions of the same names.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include <cstdio>

namespace TM_B_DeviceTMAnalyzer
{

// A negative result is logged, cleared on the standard connection and returned as 0; zero and
// positive codes pass through unchanged. The status member is not touched here, unlike in SCPIRead
// and SCPIQuery.
int B_DeviceTMAnalyzerWorker::SCPIWriteTillDone(const char* command, int timeoutMs,
                                                bool waitForever, bool writeToResults,
                                                const char* resultType, int decimalPlaces,
                                                const char* resultHeader, const char* resultUnit)
{
    int result = block->VisaStdWriteAndWaitTillDone(command, timeoutMs, waitForever);
    if (result < 0)
    {
        block->SendLogConsole(1, "SCPIWrite error.");
        block->VisaResetStatus(block->VisaStdGetConnId());
        result = 0;
    }
    // The value comes from the command text, not from the instrument: "FREQ:CENT 500000" with type
    // "int" logs 500000.
    LogResult(writeToResults, command, resultType, resultHeader, resultUnit, decimalPlaces);
    return result;
}

// Follows the same path as SCPIWriteTillDone, but does not wait for the command to finish.
int B_DeviceTMAnalyzerWorker::SCPIWrite(const std::string& command, bool writeToResults,
                                        const char* resultType, int decimalPlaces,
                                        const char* resultHeader, const char* resultUnit)
{
    int result = block->VisaStdWrite(command);
    if (result < 0)
    {
        block->SendLogConsole(1, "SCPI Write error. Command: '%s'", command.c_str());
        block->VisaResetStatus(block->VisaStdGetConnId());
        result = 0;
    }
    LogResult(writeToResults, command.c_str(), resultType, resultHeader, resultUnit, decimalPlaces);
    return result;
}

void B_DeviceTMAnalyzerWorker::SCPIRead(std::string& reply)
{
    reply.clear();
    // OR-ing keeps a negative status negative through later successful reads, so an earlier
    // failure remains visible.
    status |= block->VisaStdRead(reply, Commands::kReadAll, Commands::kDefaultReply);
    // An answer keeps the instrument's line feed: a second one would print
    // an empty line after it.
    std::printf(reply.ends_with('\n') ? "ID: %s" : "ID: %s\n", reply.c_str());
    // Flushed so that the line appears at once even when stdout is buffered.
    std::fflush(stdout);
}

// reply and command must be different strings, because clearing reply first would otherwise empty
// the command. The read follows even when the write failed, and both codes end up in status.
void B_DeviceTMAnalyzerWorker::SCPIQuery(std::string& reply, const std::string& command)
{
    reply.clear();
    status |= block->VisaStdWrite(command);
    status |= block->VisaStdRead(reply, Commands::kReplyLimit, Commands::kDefaultReply);
}

} // namespace TM_B_DeviceTMAnalyzer
