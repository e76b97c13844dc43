#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"

#include <cstdio>

namespace TM_B_DeviceTMAnalyzer
{

B_DeviceTMAnalyzerWorker::B_DeviceTMAnalyzerWorker(B_DeviceTMAnalyzer* owner,
                                                   std::string visaResource)
    : B_AnalyzerBase(owner, owner->GetBlockName(), std::move(visaResource)), block(owner),
      spareText("empty")
{
    snpReaderId = static_cast<std::uint32_t>(block->SnpCreateReader());
}

B_DeviceTMAnalyzerWorker::~B_DeviceTMAnalyzerWorker()
{
    // The reader belongs to the runtime; a runtime that fails now (it may be
    // gone while the block is torn down) must not take the destructor along.
    try
    {
        block->SnpDeleteSnpReader(static_cast<int>(snpReaderId));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "B_DeviceTMAnalyzer: Touchstone reader %u not deleted: %s\n",
                     snpReaderId, error.what());
    }
}

int B_DeviceTMAnalyzerWorker::Open()
{
    block->SendLogConsole(3, "Analyzer Open");
    status |= block->VisaStdOpen(resource);
    connId = block->VisaStdGetConnId();
    return status;
}

int B_DeviceTMAnalyzerWorker::Close()
{
    CloseConnection();
    return status < 0 ? -1 : 0;
}

int B_DeviceTMAnalyzerWorker::CloseConnection()
{
    const int closed = block->VisaStdClose();
    status |= closed;
    return closed;
}

void B_DeviceTMAnalyzerWorker::PrintIdentity(std::string& identity)
{
    SCPIQuery(identity, Commands::kIdentity);
    block->SendLogConsole(3, "PrintIdentity: %s", identity.c_str());
    std::string options;
    block->VisaStdWrite(Commands::kOptions);
    block->VisaStdRead(options, Commands::kReadAll, Commands::kDefaultReply);
    block->SendLogExecution(options);
}

double B_DeviceTMAnalyzerWorker::CheckFrequency(double frequency)
{
    (void)block->IsDirtyOrDiffOrForcedFrequency(frequency, block->VisaStdGetConnId());
    return 0.0;
}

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
    LogResult(writeToResults, command, resultType, resultHeader, resultUnit, decimalPlaces);
    return result;
}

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
    status |= block->VisaStdRead(reply, Commands::kReadAll, Commands::kDefaultReply);
    // An answer keeps the instrument's line feed: a second one would print
    // an empty line after it.
    std::printf(reply.ends_with('\n') ? "ID: %s" : "ID: %s\n", reply.c_str());
    std::fflush(stdout);
}

std::string B_DeviceTMAnalyzerWorker::QueryFolded(const std::string& command)
{
    std::string reply;
    status |= block->VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
    return reply;
}

void B_DeviceTMAnalyzerWorker::SCPIQuery(std::string& reply, const std::string& command)
{
    reply.clear();
    status |= block->VisaStdWrite(command);
    status |= block->VisaStdRead(reply, Commands::kReplyLimit, Commands::kDefaultReply);
}

} // namespace TM_B_DeviceTMAnalyzer
