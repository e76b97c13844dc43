// Output loss and the settling delay.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/outputloss/OutputLossWorker.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"
#include "common/platform/Platform.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

ReplySetOutputLossTypePtr B_DeviceTMAnalyzer::SetOutputLoss(SetOutputLossTypePtr& parameter)
{
    EnsureWorker();
    const std::string path = parameter->GetOutputPath();
    const double frequency = parameter->GetFrequency();
    OutputLossWorker(*worker).SetOutputLoss(path, frequency);
    if (VisaStdGetStatus(0) < 0)
        throw StdException(FormatBoundedTextF(
            "TMAnalyzer set Output Loss failed. Path: %s ; Frequency %f", path.c_str(), frequency));
    return CreateReplySetOutputLossTypePtr();
}

ReplySettlingTimeTypePtr B_DeviceTMAnalyzer::SettlingTime(SettlingTimeTypePtr& parameter)
{
    const int delayMs = parameter->GetSettlingTimeMs();
    // The delay holds the block's only thread, so it must stay bounded: a
    // value outside the document's limits is refused rather than waited
    // (or silently clamped to a delay the procedure did not ask for).
    constexpr int kMinMs = SettlingTimeType::kSettlingTimeMsMin;
    constexpr int kMaxMs = SettlingTimeType::kSettlingTimeMsMax;
    if (delayMs < kMinMs || delayMs > kMaxMs)
        throw StdException(FormatBoundedTextF(
            "TMAnalyzer Settling Time: SettlingTimeMs %d is outside the range %d to %d ms.",
            delayMs, kMinMs, kMaxMs));
    if (delayMs > 0)
        Tollmark::Varnock::Common::Platform::SleepMilliseconds(static_cast<unsigned int>(delayMs));
    return CreateReplySettlingTimeTypePtr();
}

} // namespace TM_B_DeviceTMAnalyzer
