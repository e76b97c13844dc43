// The firmware check of CheckBlock, judged by the release table and logged.
#include "blocks/b_devicetmanalyzer/basics/FirmwareCheck.h"

#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/text/FirmwareVersion.h"

namespace TM_B_DeviceTMAnalyzer
{

std::string ExtractFirmwareVersion(B_DeviceTMAnalyzer& block, const std::string& identity)
{
    const FirmwareVersionText found = FindFirmwareVersion(identity);
    if (found.version.empty())
        block.SendLogConsole(2, "ERROR: Cannot read Firmware Version of %s", found.tail.c_str());
    return found.version;
}

bool CheckFirmwareVersion(B_DeviceTMAnalyzer& block, const std::string& deviceName,
                          const std::string& version)
{
    switch (JudgeFirmwareVersion(deviceName, version))
    {
    case FirmwareVerdict::Listed:
        return true;
    case FirmwareVerdict::Newer:
        block.SendLogConsole(2,
                             "WARNING: Test might not run on %s with current Firmware Version %s",
                             deviceName.c_str(), version.c_str());
        return true;
    case FirmwareVerdict::TooOld:
        block.SendLogConsole(2, "WARNING: Update Firmware Version %s of %s!", version.c_str(),
                             deviceName.c_str());
        return false;
    case FirmwareVerdict::Unlisted:
    case FirmwareVerdict::UnknownFamily:
        break;
    }
    return false;
}

} // namespace TM_B_DeviceTMAnalyzer
