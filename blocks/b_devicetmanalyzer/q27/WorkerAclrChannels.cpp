// The worker's ConfigureAclrChannels: sends a standard's ACLR set-up when
// TxStandard changed.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

namespace TM_B_DeviceTMAnalyzer
{

void B_DeviceTMAnalyzerWorker::ConfigureAclrChannels(const std::string& txStandard,
                                                     AclrChannels::Form form, bool eutraAclr2,
                                                     double measBandwidthFactor)
{
    const int conn = block->VisaStdGetConnId();
    if (!block->IsDirtyOrDiffTxStandard(txStandard.c_str(), conn))
        return;
    for (const auto& step : AclrChannels::Steps(txStandard, form, eutraAclr2, measBandwidthFactor))
    {
        if (step.kind == AclrChannels::Step::Kind::Notice)
        {
            block->SendLogConsole(2, step.text);
            continue;
        }
        std::string reply;
        status |=
            block->VisaStdQuery(step.text, reply, Commands::kReplyLimit, Commands::kDefaultReply);
    }
    // Also a standard without a row is recorded, so that it is not tried again.
    block->SetValueTxStandard(txStandard.c_str(), conn);
}

} // namespace TM_B_DeviceTMAnalyzer
