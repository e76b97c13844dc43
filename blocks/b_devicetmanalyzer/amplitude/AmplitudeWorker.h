#pragma once

// The worker operation of AmplitudeSettings: the input amplitude chain, one
// step per setting.

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzerWorker;

// The amplitude settings of the worker's connection.
class AmplitudeWorker
{
public:
    explicit AmplitudeWorker(B_DeviceTMAnalyzerWorker& worker) : worker(worker) {}

    // Sets attenuation, electronic attenuator, level offset, reference
    // level, preamplifier and input coupling as far as each choice asks and
    // the value differs from the one last sent (or is dirty or forced);
    // result is the analyzer's error-queue entry read at the end.
    void AmplitudeSettings(std::string& result, bool attModeAuto, bool mechAtt, double mechAttVal,
                           const char* elecAtt, double elecAttVal, bool lvlOff, double lvlOffVal,
                           const char* refLvl, double refLvlVal, const char* inputCoupling,
                           const char* preamp);

private:
    B_DeviceTMAnalyzerWorker& worker;
};

} // namespace TM_B_DeviceTMAnalyzer
