// Amplifier set-up: InitQ27, acquisition mode, sweep-time factor, model
// orders, traces and compression points.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScpiText.h"
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupCommands.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

// Problems that do not stop the run come back as text in the reply, while a negative VISA status
// afterwards turns the whole call into an exception.
ReplyInitQ27TypePtr B_DeviceTMAnalyzer::InitQ27(InitQ27TypePtr& parameter)
{
    EnsureWorker();
    // Held in a local so that the exception below can carry the same texts, since no reply goes
    // out in that case.
    const std::string failures = worker->InitQ27(*parameter);
    if (VisaStdGetStatus(0) < 0)
        throw StdException(WithInitQ27Problems("TMAnalyzer Init Q27 failed.", failures));
    // The texts can contain a generator address or wideband option taken from outside, so they go
    // in as an argument, where a percent sign is not read as a format.
    return CreateReplyInitQ27TypePtr("%s", failures.c_str());
}

// A mode outside the table, such as InitQ27's "NotValid", sends nothing but is still recorded, so
// a following "Sync" or "Async" counts as different and is sent.
ReplySetQ27AcqModeTypePtr B_DeviceTMAnalyzer::SetQ27AcqMode(SetQ27AcqModeTypePtr& parameter)
{
    EnsureWorker();
    const std::string mode = parameter->GetQ27AcqMode();
    const int conn = VisaStdGetConnId();
    if (IsDirtyOrDiffOrForcedLastQ27AcqMode(mode.c_str(), conn))
    {
        for (const auto& known : AmplifierSetup::kAcquisitionModes)
            if (known.mode == mode)
            {
                std::string reply;
                worker->SCPIQuery(reply, known.command);
            }
        // Recorded only after the query returns: if that throws, the old record stays and the next
        // call does not take the new mode as already set.
        SetValueLastQ27AcqMode(mode.c_str(), conn);
    }
    // Checked on both paths, so a call that had nothing to send can still fail on a negative
    // status.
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

// Answers the recorded factor without asking the analyzer; InitQ27 sets that record to 1.0 while
// preparing the spectrum application.
ReplyGetSweepTimeFactorTypePtr B_DeviceTMAnalyzer::GetSweepTimeFactor(GetSweepTimeFactorTypePtr&)
{
    bool found = false;
    return CreateReplyGetSweepTimeFactorTypePtr(GetValueSweepTimeFactor(found));
}

ReplySetModelOrderTypePtr B_DeviceTMAnalyzer::SetModelOrder(SetModelOrderTypePtr& parameter)
{
    EnsureWorker();
    const std::string amAm = parameter->GetAmAmOrder();
    const std::string amPm = parameter->GetAmPmOrder();
    // An order is put between quotes into the command: a text that could end
    // it is refused before anything is sent.
    for (const std::string* order : {&amAm, &amPm})
        if (!IsPlainScpiValue(*order))
            throw StdException(FormatBoundedTextF(
                "TMAnalyzer Set Model Order: the order '%s' is not a plain value; nothing sent.",
                order->c_str()));
    // Both orders have passed the check by now, so a bad AM/PM order cannot leave the analyzer
    // with only its AM/AM order changed.
    worker->SendModelOrders(amAm, amPm);
    return CreateReplySetModelOrderTypePtr();
}

ReplySaveTraceTypePtr B_DeviceTMAnalyzer::SaveTrace(SaveTraceTypePtr& parameter)
{
    EnsureWorker();
    worker->SaveTrace(parameter->GetAMAM(), parameter->GetAMPM());
    return CreateReplySaveTraceTypePtr();
}

ReplyReadPxdBTypePtr B_DeviceTMAnalyzer::ReadPxdB(ReadPxdBTypePtr& parameter)
{
    EnsureWorker();
    // Between 0 and 3; results are logged during this call, so they are already out when the
    // status check below throws.
    const int found = worker->ReadCompressionPoints(parameter->GetWriteToResults());
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Read Px dB failed.");
    return CreateReplyReadPxdBTypePtr(found);
}

} // namespace TM_B_DeviceTMAnalyzer
