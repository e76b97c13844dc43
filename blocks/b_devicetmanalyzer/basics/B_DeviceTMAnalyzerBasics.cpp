// Init, identity and the small instrument functions.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/basics/BasicsWorker.h"

#include "common/Exceptions.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::StdException;

ReplyInitTypePtr B_DeviceTMAnalyzer::Init(InitTypePtr& parameter)
{
    const std::string resource = parameter->GetVisaResource();
    SetForceCommand(parameter->GetForceScpi());

    RetireWorker();
    worker = std::make_unique<B_DeviceTMAnalyzerWorker>(this, resource);

    return CreateReplyInitTypePtr(
        "%s", BasicsWorker(*worker).Init(*parameter, static_cast<int>(initTimer)).c_str());
}

ReplyPrintIdentityTypePtr B_DeviceTMAnalyzer::PrintIdentity(PrintIdentityTypePtr&)
{
    EnsureWorker();
    std::string identity;
    worker->PrintIdentity(identity);
    SendLogConsole(3, "%s", identity.c_str());
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Print Identity failed.");
    return CreateReplyPrintIdentityTypePtr("%s", identity.c_str());
}

// The connection is opened by Init; Open and Reset exist for procedures that
// call them by habit and touch nothing.
ReplyOpenTypePtr B_DeviceTMAnalyzer::Open(OpenTypePtr&)
{
    return CreateReplyOpenTypePtr();
}

ReplyResetTypePtr B_DeviceTMAnalyzer::Reset(ResetTypePtr&)
{
    return CreateReplyResetTypePtr();
}

ReplyCloseTypePtr B_DeviceTMAnalyzer::Close(CloseTypePtr&)
{
    if (worker)
    {
        if (worker->Close() < 0)
            throw StdException("TMAnalyzer Close failed.");
        worker.reset();
    }
    return CreateReplyCloseTypePtr();
}

ReplyInitImmTypePtr B_DeviceTMAnalyzer::InitImm(InitImmTypePtr&)
{
    EnsureWorker();
    const int reply = worker->SCPIWriteTillDone(
        Commands::kStartMeasurement, Commands::kStartMeasurementTimeoutMs, false, false,
        Commands::kUnloggedType, Commands::kUnloggedDecimals, Commands::kUnloggedHeader,
        Commands::kUnloggedUnit);
    return CreateReplyInitImmTypePtr(reply);
}

ReplyCheckOptionTypePtr B_DeviceTMAnalyzer::CheckOption(CheckOptionTypePtr& parameter)
{
    return CreateReplyCheckOptionTypePtr(VisaStdCheckOption(parameter->GetOptionName(), true));
}

} // namespace TM_B_DeviceTMAnalyzer
