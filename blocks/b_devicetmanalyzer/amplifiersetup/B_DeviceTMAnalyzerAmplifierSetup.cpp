// Amplifier set-up: InitQ27, acquisition mode, sweep-time factor, model
// orders, traces and compression points.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierResultsWorker.h"
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupWorker.h"

#include "common/Exceptions.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::StdException;

ReplyInitQ27TypePtr B_DeviceTMAnalyzer::InitQ27(InitQ27TypePtr& parameter)
{
    EnsureWorker();
    const std::string failures = AmplifierSetupWorker(*worker).InitQ27(*parameter);
    if (VisaStdGetStatus(0) < 0)
        throw StdException(WithInitQ27Problems("TMAnalyzer Init Q27 failed.", failures));
    return CreateReplyInitQ27TypePtr("%s", failures.c_str());
}

ReplySetQ27AcqModeTypePtr B_DeviceTMAnalyzer::SetQ27AcqMode(SetQ27AcqModeTypePtr& parameter)
{
    EnsureWorker();
    AmplifierSetupWorker(*worker).SetQ27AcqMode(parameter->GetQ27AcqMode());
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer set Q27 Acq Mode failed.");
    return CreateReplySetQ27AcqModeTypePtr();
}

ReplyGetLastQ27AcqModeTypePtr B_DeviceTMAnalyzer::GetLastQ27AcqMode(GetLastQ27AcqModeTypePtr&)
{
    bool found = false;
    const std::string mode = GetValueLastQ27AcqMode(found);
    return CreateReplyGetLastQ27AcqModeTypePtr(mode.c_str());
}

ReplyGetSweepTimeFactorTypePtr B_DeviceTMAnalyzer::GetSweepTimeFactor(GetSweepTimeFactorTypePtr&)
{
    bool found = false;
    return CreateReplyGetSweepTimeFactorTypePtr(GetValueSweepTimeFactor(found));
}

ReplySetModelOrderTypePtr B_DeviceTMAnalyzer::SetModelOrder(SetModelOrderTypePtr& parameter)
{
    EnsureWorker();
    AmplifierSetupWorker(*worker).SetModelOrder(parameter->GetAmAmOrder(),
                                                parameter->GetAmPmOrder());
    return CreateReplySetModelOrderTypePtr();
}

ReplySaveTraceTypePtr B_DeviceTMAnalyzer::SaveTrace(SaveTraceTypePtr& parameter)
{
    EnsureWorker();
    AmplifierResultsWorker(*worker).SaveTrace(parameter->GetAMAM(), parameter->GetAMPM());
    return CreateReplySaveTraceTypePtr();
}

ReplyReadPxdBTypePtr B_DeviceTMAnalyzer::ReadPxdB(ReadPxdBTypePtr& parameter)
{
    EnsureWorker();
    const int found =
        AmplifierResultsWorker(*worker).ReadCompressionPoints(parameter->GetWriteToResults());
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Read Px dB failed.");
    return CreateReplyReadPxdBTypePtr(found);
}

} // namespace TM_B_DeviceTMAnalyzer
