// Harmonics and multi-carrier ACLR in the spectrum channels.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/harmonicsaclr/HarmonicsAclrWorker.h"

namespace TM_B_DeviceTMAnalyzer
{

ReplyMeasureHarmonicsTypePtr
B_DeviceTMAnalyzer::MeasureHarmonics(MeasureHarmonicsTypePtr& parameter)
{
    EnsureWorker();
    return CreateReplyMeasureHarmonicsTypePtr(
        HarmonicsAclrWorker(*worker).MeasureHarmonics(*parameter));
}

ReplySpectrumACLRTypePtr B_DeviceTMAnalyzer::SpectrumACLR(SpectrumACLRTypePtr& parameter)
{
    EnsureWorker();
    HarmonicsAclrWorker(*worker).SpectrumAclr(*parameter);
    return CreateReplySpectrumACLRTypePtr();
}

} // namespace TM_B_DeviceTMAnalyzer
