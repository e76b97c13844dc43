// The worker's model orders: the AM/AM and AM/PM polynomial orders of the
// amplifier application.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupCommands.h"

#include "common/TextFormat.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;

void B_DeviceTMAnalyzerWorker::SendModelOrders(const std::string& amAmOrder,
                                               const std::string& amPmOrder)
{
    for (const std::string& command :
         {FormatBoundedTextF(AmplifierSetup::kAmAmOrder, amAmOrder.c_str()),
          FormatBoundedTextF(AmplifierSetup::kAmPmOrder, amPmOrder.c_str())})
    {
        std::string reply;
        block->VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
    }
}

} // namespace TM_B_DeviceTMAnalyzer
