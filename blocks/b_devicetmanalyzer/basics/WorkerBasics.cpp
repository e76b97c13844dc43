// The worker's side of the basic block functions: the standard connection's
// open and close, and the identity of the instrument.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/basics/BasicsCommands.h"

namespace TM_B_DeviceTMAnalyzer
{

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

} // namespace TM_B_DeviceTMAnalyzer
