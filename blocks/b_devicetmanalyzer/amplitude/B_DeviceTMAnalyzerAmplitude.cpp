// The input amplitude chain in one call.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include "common/Exceptions.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

ReplyAmplitudeSettingsTypePtr
B_DeviceTMAnalyzer::AmplitudeSettings(AmplitudeSettingsTypePtr& parameter)
{
    EnsureWorker();
    const std::string elecAtt = parameter->GetElecAtt();
    const std::string refLvl = parameter->GetRefLvl();
    const std::string inputCoupling = parameter->GetInputCoupling();
    const std::string preamp = parameter->GetPreamp();
    std::string result;
    worker->AmplitudeSettings(result, parameter->GetAttModeAuto(), parameter->GetMechAtt(),
                              parameter->GetMechAttVal(), elecAtt.c_str(),
                              parameter->GetElecAttVal(), parameter->GetLvlOff(),
                              parameter->GetLvlOffVal(), refLvl.c_str(), parameter->GetRefLvlVal(),
                              inputCoupling.c_str(), preamp.c_str());
    if (VisaStdGetStatus(0) < 0)
        throw Tollmark::Varnock::Common::StdException("TMAnalyzer Amplitude Settings failed.");
    return CreateReplyAmplitudeSettingsTypePtr("%s", result.c_str());
}

} // namespace TM_B_DeviceTMAnalyzer
