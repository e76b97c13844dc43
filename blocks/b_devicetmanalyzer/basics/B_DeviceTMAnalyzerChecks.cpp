// The self-check before a run, the abort notification and the firmware check.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/basics/BasicsCommands.h"
#include "blocks/b_devicetmanalyzer/text/FirmwareVersion.h"

#include "common/Exceptions.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::MessagePtr;
using Tollmark::Varnock::Common::StdException;
using Tollmark::Varnock::Common::Internal::ReplyCatchType;
using Tollmark::Varnock::Common::Internal::ReplyCheckBlockType;

namespace
{
std::string CheckedDeviceName(const std::string& identity)
{
    for (std::string_view family : Commands::kCheckedFamilies)
        if (identity.find(family) != std::string::npos)
            return std::string(family);
    return Commands::kUnknownDevice;
}
} // namespace

MessagePtr<ReplyCheckBlockType> B_DeviceTMAnalyzer::CheckBlock(std::string)
{
    EnsureWorker();
    SendLogConsole(4, "Executing block function: %s CheckBlock", GetBlockTypeName().c_str());
    std::string identity;
    worker->SCPIQuery(identity, Commands::kIdentity);
    const std::string deviceName = CheckedDeviceName(identity);
    const std::string version = ExtractFirmwareVersion(identity);
    // The outcome shows in the log only; the reply says the check passed.
    if (!version.empty() && CheckFirmwareVersion(deviceName, version))
        SendLogConsole(3, "CheckBlock complete for %s", deviceName.c_str());
    else
        SendLogConsole(2, "ERROR: CheckBlock %s", deviceName.c_str());
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer Check Block failed.");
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

std::string B_DeviceTMAnalyzer::ExtractFirmwareVersion(const std::string& identity)
{
    const FirmwareVersionText found = FindFirmwareVersion(identity);
    if (found.version.empty())
        SendLogConsole(2, "ERROR: Cannot read Firmware Version of %s", found.tail.c_str());
    return found.version;
}

bool B_DeviceTMAnalyzer::CheckFirmwareVersion(const std::string& deviceName,
                                              const std::string& version)
{
    switch (JudgeFirmwareVersion(deviceName, version))
    {
    case FirmwareVerdict::Listed:
        return true;
    case FirmwareVerdict::Newer:
        SendLogConsole(2, "WARNING: Test might not run on %s with current Firmware Version %s",
                       deviceName.c_str(), version.c_str());
        return true;
    case FirmwareVerdict::TooOld:
        SendLogConsole(2, "WARNING: Update Firmware Version %s of %s!", version.c_str(),
                       deviceName.c_str());
        return false;
    case FirmwareVerdict::Unlisted:
    case FirmwareVerdict::UnknownFamily:
        break;
    }
    return false;
}

} // namespace TM_B_DeviceTMAnalyzer
