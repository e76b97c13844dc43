// The worker's AmplitudeSettings: one step per setting, each sent only when its
// device parameter differs, is dirty or sending is forced.
#include "blocks/b_devicetmanalyzer/amplitude/AmplitudeWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/amplitude/AmplitudeCommands.h"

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

// Whether a state flag already says what is wanted: the same value, and not
// marked dirty (a preset makes every recorded setting stale).
bool StateHolds(B_DeviceTMAnalyzer& block, int conn, const char* name, bool wanted, bool& paramFlag)
{
    return block.GetDeviceParamBool(conn, name, paramFlag) == wanted &&
           !block.GetDeviceParamDirtyFlag(conn, name);
}

// The amplitude settings in the order the analyzer takes them; a setting is
// recorded as sent only when everything folded into the status so far went well.
class AmplitudeSteps
{
public:
    AmplitudeSteps(B_DeviceTMAnalyzerWorker& worker, bool attModeAuto)
        : worker(worker), block(worker.GetOwner()), conn_(block.VisaStdGetConnId()),
          attModeAuto_(attModeAuto)
    {
    }

    void Attenuation(bool mechAtt, double mechAttVal)
    {
        if (block.IsDirtyOrDiffOrForcedAttenuationAuto(attModeAuto_, conn_))
            worker.QueryFolded(attModeAuto_ ? Amplitude::kAttenuationAutoOn
                                            : Amplitude::kAttenuationAutoOff);
        if (Failed())
            block.SendLogConsole(1, Amplitude::kAttenuationAutoFailed);
        else
            block.SetValueAttenuationAuto(attModeAuto_, conn_);

        if (!attModeAuto_ && mechAtt && block.IsDirtyOrDiffOrForcedMechAtt(mechAttVal, conn_))
            SendValue(Amplitude::kMechanicalAttenuation, Amplitude::kMechanicalAttenuationFailed,
                      mechAttVal, [&] { block.SetValueMechAtt(mechAttVal, conn_); });
    }

    void ElectronicAttenuation(std::string_view choice, double elecAttVal)
    {
        if (!block.GetDeviceParamBool(conn_, "ElecAttAvail", paramFlag_))
            return;
        if (choice == Amplitude::kOff)
        {
            if (!StateHolds(block, conn_, "ElecAttState", false, paramFlag_))
            {
                worker.QueryFolded(Amplitude::kElectronicAttenuatorOff);
                if (Failed())
                    block.SendLogConsole(1, Amplitude::kElectronicAttenuatorFailed);
                else
                    RecordState(block, conn_, "ElecAttState", false);
            }
        }
        else if (choice == Amplitude::kSetValue)
        {
            worker.QueryFolded(Amplitude::kElectronicAttenuatorOn);
            const bool valueSent =
                !attModeAuto_ && block.IsDirtyOrDiffOrForcedElecAtt(elecAttVal, conn_);
            if (valueSent)
                worker.QueryFolded(
                    FormatBoundedTextF(Amplitude::kElectronicAttenuation, elecAttVal));
            if (Failed())
                block.SendLogConsole(1, Amplitude::kElectronicAttenuatorFailed);
            else
            {
                // With automatic attenuation the value is not sent, so the
                // analyzer does not hold it: recording it would keep a later
                // manual call with the same value from sending it.
                if (valueSent)
                    block.SetValueElecAtt(elecAttVal, conn_);
                RecordState(block, conn_, "ElecAttState", true);
            }
        }
    }

    void LevelOffset(bool lvlOff, double lvlOffVal)
    {
        if (!lvlOff || !block.IsDirtyOrDiffOrForcedOffset(lvlOffVal, conn_))
            return;
        SendValue(Amplitude::kLevelOffset, Amplitude::kLevelOffsetFailed, lvlOffVal,
                  [&] { block.SetValueOffset(lvlOffVal, conn_); });
    }

    void ReferenceLevel(std::string_view choice, double refLvlVal)
    {
        if (choice == Amplitude::kAutolevel)
        {
            worker.QueryFolded(Amplitude::kAutoLevel);
            if (Failed())
                block.SendLogConsole(1, Amplitude::kAutoLevelFailed);
        }
        else if (choice == Amplitude::kSetValue &&
                 block.IsDirtyOrDiffOrForcedRefLvl(refLvlVal, conn_))
            SendValue(Amplitude::kReferenceLevel, Amplitude::kReferenceLevelFailed, refLvlVal,
                      [&] { block.SetValueRefLvl(refLvlVal, conn_); });
    }

    void Preamplifier(std::string_view choice)
    {
        if (!block.GetDeviceParamBool(conn_, "PreampAvail", paramFlag_))
            return;
        for (const auto& preampCommand : Amplitude::kPreamp)
        {
            if (choice != (preampCommand.on ? Amplitude::kOn : Amplitude::kOff))
                continue;
            // Only a change of state is sent, or a state a preset made stale.
            if (StateHolds(block, conn_, "PreampState", preampCommand.on, paramFlag_))
                break;
            worker.QueryFolded(preampCommand.command);
            if (Failed())
                block.SendLogConsole(1, "%s", preampCommand.failure);
            else
                block.SetValuePreampState(preampCommand.on, conn_);
        }
    }

    void InputCoupling(const char* inputCoupling)
    {
        const std::string_view choice = inputCoupling != nullptr ? inputCoupling : "";
        for (const auto& coupling : Amplitude::kCoupling)
        {
            if (coupling.choice != choice)
                continue;
            if (block.IsDirtyOrDiffOrForcedInputCoupling(inputCoupling, conn_))
            {
                worker.QueryFolded(coupling.coupling);
                worker.QueryFolded(coupling.impedance);
                // Recorded like every other sent setting, so that an unchanged
                // coupling is not sent again.
                if (!Failed())
                    block.SetValueInputCoupling(inputCoupling, conn_);
            }
        }
    }

    std::string ErrorQueue()
    {
        auto answer = worker.QueryFolded(Amplitude::kErrorQueueLong);
        if (Failed())
            block.SendLogConsole(1, Amplitude::kInputSettingsFailed);
        return answer;
    }

private:
    bool Failed() const { return worker.GetStatus() < 0; }

    // A value setting: sent, then logged as failed or recorded as sent.
    template <typename Record>
    void SendValue(const char* command, const char* failure, double value, Record record)
    {
        worker.QueryFolded(FormatBoundedTextF(command, value));
        if (Failed())
            block.SendLogConsole(1, failure, value);
        else
            record();
    }

    B_DeviceTMAnalyzerWorker& worker;
    B_DeviceTMAnalyzer& block;
    const int conn_;
    const bool attModeAuto_;
    // The found flag of the device-parameter reads; not looked at.
    bool paramFlag_ = false;
};

} // namespace

void AmplitudeWorker::AmplitudeSettings(std::string& result, bool attModeAuto, bool mechAtt,
                                        double mechAttVal, const char* elecAtt, double elecAttVal,
                                        bool lvlOff, double lvlOffVal, const char* refLvl,
                                        double refLvlVal, const char* inputCoupling,
                                        const char* preamp)
{
    AmplitudeSteps steps(worker, attModeAuto);
    steps.Attenuation(mechAtt, mechAttVal);
    steps.ElectronicAttenuation(elecAtt != nullptr ? elecAtt : "", elecAttVal);
    steps.LevelOffset(lvlOff, lvlOffVal);
    steps.ReferenceLevel(refLvl != nullptr ? refLvl : "", refLvlVal);
    steps.Preamplifier(preamp != nullptr ? preamp : "");
    steps.InputCoupling(inputCoupling);
    result = steps.ErrorQueue();
}

} // namespace TM_B_DeviceTMAnalyzer
