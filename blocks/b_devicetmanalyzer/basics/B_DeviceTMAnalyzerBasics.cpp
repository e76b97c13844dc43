// Init, identity and the small instrument functions.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/basics/BasicsCommands.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

namespace
{

constexpr int kResourceNotFound = static_cast<int>(0xBFFF0011u);

// The analyzer family named in an identity answer; empty when none is.
std::string_view FamilyOf(const std::string& identity)
{
    for (std::string_view family : Commands::kInitFamilies)
        if (identity.find(family) != std::string::npos)
            return family;
    return {};
}

// Reference levels compare in tenths of a dB, each truncated toward zero.
// Truncating in floating point keeps a read-back beyond the int range (or
// NaN) a plain mismatch instead of an undefined conversion.
bool SameTenths(double wanted, double readBack)
{
    return std::trunc(wanted * 10.0) == std::trunc(readBack * 10.0);
}

} // namespace

ReplyInitTypePtr B_DeviceTMAnalyzer::Init(InitTypePtr& parameter)
{
    const std::string resource = parameter->GetVisaResource();
    SetForceCommand(parameter->GetForceScpi());

    RetireWorker();
    worker = std::make_unique<B_DeviceTMAnalyzerWorker>(this, resource);

    std::string replyText;
    StartTimer(static_cast<int>(initTimer));
    worker->Open();
    if (VisaStdGetStatus(0) >= 0)
    {
        StopTimer(static_cast<int>(initTimer));
        replyText = "Init Okay";
        std::string identity;
        worker->PrintIdentity(identity);
        SendLogConsole(3, "TMAnalyzer FW: %s Init Time: %f", identity.c_str(),
                       GetElapsedTime(static_cast<int>(initTimer)));
    }
    else if (VisaStdGetStatus(0) == kResourceNotFound)
    {
        StopTimer(static_cast<int>(initTimer));
        throw StdException("VISA device TMAnalyzer not found. TMAnalyzer Init with Resource " +
                           resource + " failed!");
    }

    std::string reply;
    VisaStdQuery(Commands::kOperationComplete, reply, Commands::kReplyLimit,
                 Commands::kDefaultReply);

    std::string identity;
    VisaStdQuery(Commands::kIdentity, identity, Commands::kReplyLimit, Commands::kIdentityEmulated);
    SetFirmwareVersion(identity);

    const std::string family(FamilyOf(identity));
    if (family.empty())
        throw StdException("Analyzer Type not known!");
    const int conn = VisaStdGetConnId();
    SetDeviceParamCharPtr(conn, "AnalyzerType", family.size() + 1, family);
    SetDeviceParamDirtyFlag(conn, "AnalyzerType", false);

    for (const auto& display : Commands::kDisplayUpdate)
        if (display.on == parameter->GetDisplayUpdate())
            VisaStdWrite(display.command);

    SetValueSigGenIpAddress(parameter->GetIpAddressSigGen().c_str(), conn);

    worker->SCPIWriteTillDone(Commands::kSelectSpectrum, Commands::kSelectSpectrumTimeoutMs, false,
                              false, Commands::kUnloggedType, Commands::kUnloggedDecimals,
                              Commands::kUnloggedHeader, Commands::kUnloggedUnit);

    VisaStdWrite(FormatBoundedTextF(Commands::kInputAttenuation, parameter->GetRfAttenuation()));

    worker->SetElecAttAvailable(VisaStdCheckOption(Commands::kElectronicAttenuatorOption, true));
    worker->SetElecAttRequested(parameter->GetElectricalStepAttenuatorAvailable());
    if (worker->GetElecAttAvailable() && worker->CheckElecAtt())
    {
        SetDeviceParamBool(conn, "ElecAttAvail", true);
        SetDeviceParamDirtyFlag(conn, "ElecAttAvail", false);
    }

    if (VisaStdCheckOption(Commands::kPreamplifierOption, true) &&
        parameter->GetPreamplifierAvailable())
    {
        SetDeviceParamBool(conn, "PreampAvail", true);
        SetDeviceParamDirtyFlag(conn, "PreampAvail", false);
    }

    worker->SetOutputCorrection(parameter->GetRefLevelOffset());

    const double refLevel = parameter->GetRefLevel();
    VisaStdWrite(FormatBoundedTextF(Commands::kReferenceLevel, refLevel));
    std::string readBackText;
    VisaStdQuery(Commands::kReferenceLevelQuery, readBackText, Commands::kReplyLimit,
                 Commands::kReferenceLevelEmulated);
    if (!SameTenths(refLevel, TextToDouble(readBackText)))
    {
        SendLogConsole(2, "WARNING: TMAnalyzer Init: RefLevel not independently adjustable");
        SendLogConsole(1, "ERROR: TMAnalyzer Init: Set Ref Level failed");
    }

    const std::string refOsc = parameter->GetRefOsc();
    bool knownMode = false;
    for (const auto& oscillator : Commands::kReferenceOscillator)
    {
        if (oscillator.mode != refOsc)
            continue;
        VisaStdQuery(oscillator.command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
        knownMode = true;
    }
    if (!knownMode)
        SendLogConsole(1, "ERROR: TMAnalyzer Init: No valid Ref-Oscillator Mode!");

    return CreateReplyInitTypePtr("%s", replyText.c_str());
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
