// The worker's side of Init and CheckBlock: the analyzer's set-up after the
// open, and the identity and firmware check.
#include "blocks/b_devicetmanalyzer/basics/BasicsWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/basics/BasicsCommands.h"
#include "blocks/b_devicetmanalyzer/basics/FirmwareCheck.h"
#include "blocks/b_devicetmanalyzer/outputloss/OutputLossWorker.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <cmath>
#include <string>
#include <string_view>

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

std::string CheckedDeviceName(const std::string& identity)
{
    for (std::string_view family : Commands::kCheckedFamilies)
        if (identity.find(family) != std::string::npos)
            return std::string(family);
    return Commands::kUnknownDevice;
}

} // namespace

BasicsWorker::BasicsWorker(B_DeviceTMAnalyzerWorker& worker)
    : worker(worker), block(&worker.GetOwner())
{
}

std::string BasicsWorker::Init(const InitType& parameter, int initTimer)
{
    std::string replyText;
    block->StartTimer(initTimer);
    worker.Open();
    if (block->VisaStdGetStatus(0) >= 0)
    {
        block->StopTimer(initTimer);
        replyText = "Init Okay";
        std::string identity;
        worker.PrintIdentity(identity);
        block->SendLogConsole(3, "TMAnalyzer FW: %s Init Time: %f", identity.c_str(),
                              block->GetElapsedTime(initTimer));
    }
    else if (block->VisaStdGetStatus(0) == kResourceNotFound)
    {
        block->StopTimer(initTimer);
        throw StdException("VISA device TMAnalyzer not found. TMAnalyzer Init with Resource " +
                           parameter.GetVisaResource() + " failed!");
    }

    std::string reply;
    block->VisaStdQuery(Commands::kOperationComplete, reply, Commands::kReplyLimit,
                        Commands::kDefaultReply);

    std::string identity;
    block->VisaStdQuery(Commands::kIdentity, identity, Commands::kReplyLimit,
                        Commands::kIdentityEmulated);
    block->SetFirmwareVersion(identity);

    const std::string family(FamilyOf(identity));
    if (family.empty())
        throw StdException("Analyzer Type not known!");
    const int conn = block->VisaStdGetConnId();
    block->SetDeviceParamCharPtr(conn, "AnalyzerType", family.size() + 1, family);
    block->SetDeviceParamDirtyFlag(conn, "AnalyzerType", false);

    for (const auto& display : Commands::kDisplayUpdate)
        if (display.on == parameter.GetDisplayUpdate())
            block->VisaStdWrite(display.command);

    block->SetValueSigGenIpAddress(parameter.GetIpAddressSigGen().c_str(), conn);

    worker.SCPIWriteTillDone(Commands::kSelectSpectrum, Commands::kSelectSpectrumTimeoutMs, false,
                             false, Commands::kUnloggedType, Commands::kUnloggedDecimals,
                             Commands::kUnloggedHeader, Commands::kUnloggedUnit);

    block->VisaStdWrite(
        FormatBoundedTextF(Commands::kInputAttenuation, parameter.GetRfAttenuation()));

    worker.SetElecAttAvailable(
        block->VisaStdCheckOption(Commands::kElectronicAttenuatorOption, true));
    worker.SetElecAttRequested(parameter.GetElectricalStepAttenuatorAvailable());
    if (worker.GetElecAttAvailable() && worker.CheckElecAtt())
    {
        block->SetDeviceParamBool(conn, "ElecAttAvail", true);
        block->SetDeviceParamDirtyFlag(conn, "ElecAttAvail", false);
    }

    if (block->VisaStdCheckOption(Commands::kPreamplifierOption, true) &&
        parameter.GetPreamplifierAvailable())
    {
        block->SetDeviceParamBool(conn, "PreampAvail", true);
        block->SetDeviceParamDirtyFlag(conn, "PreampAvail", false);
    }

    OutputLossWorker(worker).SetOutputCorrection(parameter.GetRefLevelOffset());

    const double refLevel = parameter.GetRefLevel();
    block->VisaStdWrite(FormatBoundedTextF(Commands::kReferenceLevel, refLevel));
    std::string readBackText;
    block->VisaStdQuery(Commands::kReferenceLevelQuery, readBackText, Commands::kReplyLimit,
                        Commands::kReferenceLevelEmulated);
    if (!SameTenths(refLevel, TextToDouble(readBackText)))
    {
        block->SendLogConsole(2, "WARNING: TMAnalyzer Init: RefLevel not independently adjustable");
        block->SendLogConsole(1, "ERROR: TMAnalyzer Init: Set Ref Level failed");
    }

    const std::string refOsc = parameter.GetRefOsc();
    bool knownMode = false;
    for (const auto& oscillator : Commands::kReferenceOscillator)
    {
        if (oscillator.mode != refOsc)
            continue;
        block->VisaStdQuery(oscillator.command, reply, Commands::kReplyLimit,
                            Commands::kDefaultReply);
        knownMode = true;
    }
    if (!knownMode)
        block->SendLogConsole(1, "ERROR: TMAnalyzer Init: No valid Ref-Oscillator Mode!");

    return replyText;
}

void BasicsWorker::CheckBlock()
{
    block->SendLogConsole(4, "Executing block function: %s CheckBlock",
                          block->GetBlockTypeName().c_str());
    std::string identity;
    worker.SCPIQuery(identity, Commands::kIdentity);
    const std::string deviceName = CheckedDeviceName(identity);
    const std::string version = ExtractFirmwareVersion(*block, identity);
    // The outcome shows in the log only; the reply says the check passed.
    if (!version.empty() && CheckFirmwareVersion(*block, deviceName, version))
        block->SendLogConsole(3, "CheckBlock complete for %s", deviceName.c_str());
    else
        block->SendLogConsole(2, "ERROR: CheckBlock %s", deviceName.c_str());
    if (block->VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Check Block failed.");
}

} // namespace TM_B_DeviceTMAnalyzer
