#include "blocks/b_devicetmanalyzer/AmplitudeCommands.h"
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include "common/TextFormat.h"

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
namespace Amplitude = Commands::Amplitude;

namespace
{
// A state flag kept in the device-parameter store by the block itself:
// stored and marked clean, as a sent setting is.
void RecordState(B_DeviceTMAnalyzer& block, int conn, const char* name, bool value)
{
    block.SetDeviceParamBool(conn, name, value);
    block.SetDeviceParamDirtyFlag(conn, name, false);
}
} // namespace

void B_DeviceTMAnalyzerWorker::AmplitudeSettings(std::string& result, bool attModeAuto,
                                                 bool mechAtt, double mechAttVal,
                                                 const char* elecAtt, double elecAttVal,
                                                 bool lvlOff, double lvlOffVal, const char* refLvl,
                                                 double refLvlVal, const char* inputCoupling,
                                                 const char* preamp)
{
    const int conn = block->VisaStdGetConnId();
    const std::string_view elecAttChoice = elecAtt != nullptr ? elecAtt : "";
    const std::string_view refLvlChoice = refLvl != nullptr ? refLvl : "";
    const std::string_view couplingChoice = inputCoupling != nullptr ? inputCoupling : "";
    const std::string_view preampChoice = preamp != nullptr ? preamp : "";
    auto failed = [this] { return status < 0; };

    if (block->IsDirtyOrDiffOrForcedAttenuationAuto(attModeAuto, conn))
        QueryFolded(attModeAuto ? Amplitude::kAttenuationAutoOn : Amplitude::kAttenuationAutoOff);
    if (failed())
        block->SendLogConsole(1, Amplitude::kAttenuationAutoFailed);
    else
        block->SetValueAttenuationAuto(attModeAuto, conn);

    if (!attModeAuto && mechAtt && block->IsDirtyOrDiffOrForcedMechAtt(mechAttVal, conn))
    {
        QueryFolded(FormatBoundedTextF(Amplitude::kMechanicalAttenuation, mechAttVal));
        if (failed())
            block->SendLogConsole(1, Amplitude::kMechanicalAttenuationFailed, mechAttVal);
        else
            block->SetValueMechAtt(mechAttVal, conn);
    }

    if (block->GetDeviceParamBool(conn, "ElecAttAvail", paramFlag))
    {
        if (elecAttChoice == Amplitude::kOff)
        {
            if (block->GetDeviceParamBool(conn, "ElecAttState", paramFlag))
            {
                QueryFolded(Amplitude::kElectronicAttenuatorOff);
                if (failed())
                    block->SendLogConsole(1, Amplitude::kElectronicAttenuatorFailed);
                else
                    RecordState(*block, conn, "ElecAttState", false);
            }
        }
        else if (elecAttChoice == Amplitude::kSetValue)
        {
            QueryFolded(Amplitude::kElectronicAttenuatorOn);
            if (!attModeAuto && block->IsDirtyOrDiffOrForcedElecAtt(elecAttVal, conn))
                QueryFolded(FormatBoundedTextF(Amplitude::kElectronicAttenuation, elecAttVal));
            if (failed())
                block->SendLogConsole(1, Amplitude::kElectronicAttenuatorFailed);
            else
            {
                block->SetValueElecAtt(elecAttVal, conn);
                RecordState(*block, conn, "ElecAttState", true);
            }
        }
    }

    if (lvlOff && block->IsDirtyOrDiffOrForcedOffset(lvlOffVal, conn))
    {
        QueryFolded(FormatBoundedTextF(Amplitude::kLevelOffset, lvlOffVal));
        if (failed())
            block->SendLogConsole(1, Amplitude::kLevelOffsetFailed, lvlOffVal);
        else
            block->SetValueOffset(lvlOffVal, conn);
    }

    if (refLvlChoice == Amplitude::kAutolevel)
    {
        QueryFolded(Amplitude::kAutoLevel);
        if (failed())
            block->SendLogConsole(1, Amplitude::kAutoLevelFailed);
    }
    else if (refLvlChoice == Amplitude::kSetValue &&
             block->IsDirtyOrDiffOrForcedRefLvl(refLvlVal, conn))
    {
        QueryFolded(FormatBoundedTextF(Amplitude::kReferenceLevel, refLvlVal));
        if (failed())
            block->SendLogConsole(1, Amplitude::kReferenceLevelFailed, refLvlVal);
        else
            block->SetValueRefLvl(refLvlVal, conn);
    }

    if (block->GetDeviceParamBool(conn, "PreampAvail", paramFlag))
        for (const auto& preampCommand : Amplitude::kPreamp)
        {
            if (preampChoice != (preampCommand.on ? Amplitude::kOn : Amplitude::kOff))
                continue;
            // Only a change of state is sent.
            if (block->GetDeviceParamBool(conn, "PreampState", paramFlag) == preampCommand.on)
                break;
            QueryFolded(preampCommand.command);
            if (failed())
                block->SendLogConsole(1, "%s", preampCommand.failure);
            else
                block->SetValuePreampState(preampCommand.on, conn);
        }

    for (const auto& coupling : Amplitude::kCoupling)
    {
        if (coupling.choice != couplingChoice)
            continue;
        if (block->IsDirtyOrDiffOrForcedInputCoupling(inputCoupling, conn))
        {
            QueryFolded(coupling.coupling);
            QueryFolded(coupling.impedance);
            // Recorded like every other sent setting, so that an unchanged
            // coupling is not sent again.
            if (!failed())
                block->SetValueInputCoupling(inputCoupling, conn);
        }
    }

    result = QueryFolded(Amplitude::kErrorQueueLong);
    if (failed())
        block->SendLogConsole(1, Amplitude::kInputSettingsFailed);
}

} // namespace TM_B_DeviceTMAnalyzer
