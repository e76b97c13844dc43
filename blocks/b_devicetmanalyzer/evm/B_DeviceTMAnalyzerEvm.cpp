// EVM of the amplified signal, with the standard applications.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/evm/EvmWorker.h"

namespace TM_B_DeviceTMAnalyzer
{

ReplyMeasureEvmTypePtr B_DeviceTMAnalyzer::MeasureEvm(MeasureEvmTypePtr& parameter)
{
    EnsureWorker();
    return CreateReplyMeasureEvmTypePtr(EvmWorker(*worker).MeasureEvm(*parameter));
}

double B_DeviceTMAnalyzer::MeasureEvmLte(int offset, int count, double frequencyMHz,
                                         int bandwidthMHz)
{
    EnsureWorker();
    return EvmWorker(*worker).MeasureEvmLte(offset, count, frequencyMHz, bandwidthMHz);
}

} // namespace TM_B_DeviceTMAnalyzer
