// The self-check before a run and the abort notification.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/basics/BasicsWorker.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::MessagePtr;
using Tollmark::Varnock::Common::Internal::ReplyCatchType;
using Tollmark::Varnock::Common::Internal::ReplyCheckBlockType;

MessagePtr<ReplyCheckBlockType> B_DeviceTMAnalyzer::CheckBlock(std::string)
{
    EnsureWorker();
    BasicsWorker(*worker).CheckBlock();
    return CreateReplyCheckBlockTypePtr(true, "");
}

MessagePtr<ReplyCatchType> B_DeviceTMAnalyzer::Catch(std::string)
{
    SendLogConsole(4, "B_DeviceTMAnalyzer Catch called!");
    if (VisaStdGetConnId() > 0 && worker)
    {
        // The worker stays: a later Close or Init deals with it. Only the
        // close itself is judged: after an abort the calls cut short have
        // left the worker's status negative, and the close still succeeds.
        if (worker->CloseConnection() < 0)
            SendLogConsole(1, "B_DeviceTMAnalyzer Close failed.");
        else
            SendLogConsole(3, "Catch: B_DeviceTMAnalyzer Block Closed");
    }
    return CreateReplyCatchTypePtr();
}

} // namespace TM_B_DeviceTMAnalyzer
