// The shared analyzer base: its resource, the preset and the electronic
// attenuator check.
#include "common/devices/B_AnalyzerBase.h"

#include "common/Exceptions.h"
#include "common/IBlockDefinitionBase.h"

#include <utility>

namespace TM_B_Common
{

namespace
{
constexpr const char* kPresetCommand = "SYST:PRES;";
constexpr int kPresetTimeoutMs = 2000;
} // namespace

B_AnalyzerBase::B_AnalyzerBase(Tollmark::Varnock::Common::IBlockDefinitionBase* owner,
                               std::string deviceName, std::string visaResource)
    : B_DeviceBase(owner, std::move(deviceName)), resource(std::move(visaResource))
{
}

B_AnalyzerBase::~B_AnalyzerBase() = default;

std::uint64_t B_AnalyzerBase::GetValueA()
{
    return valueA_;
}
double B_AnalyzerBase::GetValueB()
{
    return valueB_;
}
double B_AnalyzerBase::GetValueC()
{
    return valueC_;
}

void B_AnalyzerBase::Preset()
{
    if (GetBlock()->VisaWriteAndWaitTillDone(connId, kPresetCommand, kPresetTimeoutMs, false) < 0)
        throw Tollmark::Varnock::Common::BlockException("Analyzer preset error");
    // The preset put every setting back to the analyzer's own defaults: the
    // recorded settings are stale until each is sent again.
    GetBlock()->SetDirtyAllParameters(connId);
}

int B_AnalyzerBase::OpenConnection()
{
    return GetBlock()->VisaOpen(resource, &connId);
}

bool B_AnalyzerBase::CheckElecAtt()
{
    if (elecAttRequested && !elecAttAvailable)
    {
        elecAttRequested = false;
        throw Tollmark::Varnock::Common::BlockException(
            "Electrical Step Attenuator is not available.");
    }
    return elecAttRequested;
}

} // namespace TM_B_Common
