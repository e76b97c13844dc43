// InitQ27: prepares the spectrum, standard and amplifier applications for
// amplifier measurements, keeping attenuation and reference levels; and the
// acquisition mode and the model orders it also sets.
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/ScpiText.h"
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupCommands.h"
#include "blocks/b_devicetmanalyzer/outputloss/OutputLossWorker.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace TM_B_DeviceTMAnalyzer
{

using namespace AmplifierSetup;
using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

namespace
{

// The levels the preset would lose, read before it and written back after.
struct KeptLevels
{
    double attenuation;
    double offset;
    double referenceLevel;
};

// One run of InitQ27. Replies are not examined unless a step says so, and
// only the steps that say so fold their VISA results into the worker status.
class InitQ27Run
{
public:
    InitQ27Run(AmplifierSetupWorker& owner, B_DeviceTMAnalyzerWorker& analyzer,
               const InitQ27Type& record)
        : block(analyzer.GetOwner()), worker(analyzer), setup_(owner), parameter_(record),
          conn_(block.VisaStdGetConnId())
    {
    }

    // A failure that ends the run carries the problems met before it.
    std::string Run()
    {
        try
        {
            return RunSteps();
        }
        catch (const Tollmark::Varnock::Common::BlockException& error)
        {
            if (result_.empty())
                throw;
            throw Tollmark::Varnock::Common::BlockException(
                WithInitQ27Problems(error.what(), result_));
        }
        catch (const StdException& error)
        {
            if (result_.empty())
                throw;
            throw StdException(WithInitQ27Problems(error.what(), result_));
        }
    }

private:
    std::string RunSteps()
    {
        PrepareSpectrumApplication();
        Send(kSweepOptimize);
        for (const OptionApplication& application : kOptionApplications)
            if (block.VisaStdCheckOption(application.option, true))
                SetUpOptionApplication(application);
        SendAll(kHarmonicsChannel);
        SelectTriggerInput();
        Send(kSweepTimeAuto);
        if (!block.VisaStdCheckOption(kAmplifierOption, true))
            return result_;
        SelectAmplifierApplication();
        block.SetQ27AcqMode(kNotValidMode);
        Send(kTriggerHoldOff);
        SetGeneratorAddress();
        SendAll(kIqCapture);
        SetWidebandMode();
        SendAll(kDefaultAclrChannels);
        // The analyzer's channel set-up now belongs to no standard: the next
        // Q27Settings sends its own, whatever standard it names.
        block.SetDirtyTxStandard(conn_);
        ConfigureProbes();
        SendAll(kPowerSweep);
        setup_.SendModelOrders(kDefaultAmAmOrder, kDefaultAmPmOrder);
        return result_;
    }

    // Preset, spectrum application for ACLR with the kept levels; timed.
    void PrepareSpectrumApplication()
    {
        ScopedTimer timer(block);
        block.SendLogConsole(3, kConfiguring);
        timer.Start();
        const KeptLevels levels = ReadLevels();
        if (parameter_.GetDevicePreset())
        {
            if (block.VisaStdWriteAndWaitTillDone(kPreset, kPresetTimeoutMs, false) < 0)
                throw StdException(kPresetError);
            // The analyzer is back at its defaults: every recorded setting is
            // stale until it is sent again (the values stay for reference).
            block.SetDirtyAllParameters(conn_);
        }
        for (const char* command : kClearErrors)
            Send(command);
        if (block.VisaStdWriteAndWaitTillDone(Commands::kSelectSpectrum, kApplicationTimeoutMs,
                                              false) < 0)
            Fail(kLoadOptionsError);
        SendAll(kSpectrumStart);
        RestoreLevels(levels);
        if (worker.CheckElecAtt())
            Send(kElectronicAttenuatorOff);
        SendAll(kSpectrumAclr);
        block.SetValueSweepTimeFactor(1.0, conn_);
        Send(kManualTxChannelReference);
        timer.Stop();
        const double seconds = timer.ElapsedSeconds();
        if (worker.GetStatus() < 0)
        {
            block.SendLogConsole(1, "FAIL. %1.4fs\n", seconds);
            Fail(kInitError);
        }
        else
        {
            block.SendLogConsole(3, "OK. %1.4fs\n", seconds);
        }
    }

    KeptLevels ReadLevels()
    {
        KeptLevels levels{};
        levels.attenuation = QueryNumber(kAttenuationQuery);
        levels.offset = QueryNumber(kOffsetQuery);
        levels.referenceLevel = QueryNumber(Commands::kReferenceLevelQuery);
        return levels;
    }

    void RestoreLevels(const KeptLevels& levels)
    {
        Send(FormatBoundedTextF(kAttenuation, levels.attenuation));
        // Dirty, so that the offset is sent even when it equals the stored one.
        block.SetDirtyCurrentOutputLoss(conn_);
        OutputLossWorker(worker).SetOutputCorrection(levels.offset);
        Send(FormatBoundedTextF(Commands::kReferenceLevel, levels.referenceLevel));
    }

    void SetUpOptionApplication(const OptionApplication& application)
    {
        if (block.VisaStdWriteAndWaitTillDone(application.select, kApplicationTimeoutMs, false) < 0)
            Fail(application.loadError);
        SendAll(application.prepare);
        SendAll(application.writes);
        // An empty command sends nothing and waits until the writes are done.
        if (application.settleError != nullptr &&
            block.VisaStdWriteAndWaitTillDone("", kApplicationTimeoutMs, false) < 0)
            throw StdException(application.settleError);
        SendAll(application.finish);
    }

    void SelectTriggerInput()
    {
        Send(block.GetValueAnalyzerType(conn_, paramFlag_) == kTriggerFamily ? kTriggerExt3
                                                                             : kTriggerExt);
    }

    void SelectAmplifierApplication()
    {
        if (block.VisaStdWriteAndWaitTillDone(kSelectAmplifier, kApplicationTimeoutMs, false) < 0)
            Fail(kLoadAmplifierError);
        SendAll(kAmplifierLayout);
        SelectTriggerInput();
    }

    void SetGeneratorAddress()
    {
        const std::string address = block.GetValueSigGenIpAddress(conn_, paramFlag_);
        if (!IsPlainScpiValue(address))
        {
            Fail(FormatBoundedTextF(
                "Analyzer Init_Q27. Error - Generator address '%s' is not a plain value; not sent.",
                address.c_str()));
            return;
        }
        Send(FormatBoundedTextF(kGeneratorAddress, address.c_str()));
    }

    void SetWidebandMode()
    {
        const std::string option = parameter_.GetWidebandOption();
        std::string command;
        bool chosen = false;
        for (const WidebandChoice& choice : kWidebandChoices)
            if (choice.option == option)
            {
                if (choice.command == nullptr)
                    return;
                command = choice.command;
                chosen = true;
            }
        if (!chosen)
        {
            if (!IsPlainScpiValue(option))
            {
                Fail(FormatBoundedTextF("Analyzer Init_Q27. Error - WidebandOption '%s' is not a "
                                        "plain value; not sent.",
                                        option.c_str()));
                return;
            }
            command = FormatBoundedTextF(kWidebandBandwidth, option.c_str());
        }
        std::string reply;
        worker.FoldStatus(
            block.VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply));
    }

    void ConfigureProbes()
    {
        std::string probe;
        block.VisaStdQuery(kProbeStatus, probe, Commands::kReplyLimit, Commands::kDefaultReply);
        if (!std::string_view(probe).starts_with(kProbeDetected))
            return;
        Send(kBasebandAnalogOn);
        const double senseResistance = parameter_.GetRSenseDut();
        Send(FormatBoundedTextF(kSenseResistance, senseResistance == 0.0 ? kSenseResistanceForZero
                                                                         : senseResistance));
        SendAll(kProbeLevels);
        Send(FormatBoundedTextF(kCurrentProbeOffset, parameter_.GetProbeIChannelOffset()));
        Send(FormatBoundedTextF(kVoltageProbeOffset, parameter_.GetProbeQChannelOffset()));
    }

    double QueryNumber(const char* query)
    {
        std::string reply;
        block.VisaStdQuery(query, reply, Commands::kReplyLimit, Commands::kDefaultReply);
        return TextToDouble(reply);
    }

    // A command ending in "*OPC?" is a query (its answer only marks
    // completion), any other a write.
    void Send(const std::string& command)
    {
        if (std::string_view(command).ends_with(Commands::kOperationComplete))
        {
            std::string reply;
            block.VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
        }
        else
        {
            block.VisaStdWrite(command);
        }
    }

    void SendAll(std::span<const char* const> commands)
    {
        for (const char* command : commands)
            Send(command);
    }

    // Logged as an error and appended to the answer; the run goes on.
    void Fail(const std::string& text)
    {
        block.SendLogConsole(1, text);
        result_ += text;
    }

    B_DeviceTMAnalyzer& block;
    B_DeviceTMAnalyzerWorker& worker;
    AmplifierSetupWorker& setup_;
    const InitQ27Type& parameter_;
    const int conn_;
    std::string result_;
    // The found flag of the device-parameter reads; not looked at.
    bool paramFlag_ = false;
};

} // namespace

AmplifierSetupWorker::AmplifierSetupWorker(B_DeviceTMAnalyzerWorker& worker)
    : worker(worker), block(&worker.GetOwner())
{
}

std::string AmplifierSetupWorker::InitQ27(const InitQ27Type& parameter)
{
    return InitQ27Run(*this, worker, parameter).Run();
}

void AmplifierSetupWorker::SetQ27AcqMode(const std::string& mode)
{
    const int conn = block->VisaStdGetConnId();
    if (!block->IsDirtyOrDiffOrForcedLastQ27AcqMode(mode.c_str(), conn))
        return;
    for (const auto& known : kAcquisitionModes)
        if (known.mode == mode)
        {
            std::string reply;
            worker.SCPIQuery(reply, known.command);
        }
    block->SetValueLastQ27AcqMode(mode.c_str(), conn);
}

void AmplifierSetupWorker::SetModelOrder(const std::string& amAmOrder, const std::string& amPmOrder)
{
    // An order is put between quotes into the command: a text that could end
    // it is refused before anything is sent.
    for (const std::string* order : {&amAmOrder, &amPmOrder})
        if (!IsPlainScpiValue(*order))
            throw StdException(FormatBoundedTextF(
                "TMAnalyzer Set Model Order: the order '%s' is not a plain value; nothing sent.",
                order->c_str()));
    SendModelOrders(amAmOrder, amPmOrder);
}

void AmplifierSetupWorker::SendModelOrders(const std::string& amAmOrder,
                                           const std::string& amPmOrder)
{
    for (const std::string& command : {FormatBoundedTextF(kAmAmOrder, amAmOrder.c_str()),
                                       FormatBoundedTextF(kAmPmOrder, amPmOrder.c_str())})
    {
        std::string reply;
        block->VisaStdQuery(command, reply, Commands::kReplyLimit, Commands::kDefaultReply);
    }
}

std::string WithInitQ27Problems(const std::string& failure, const std::string& problems)
{
    return problems.empty() ? failure : failure + " " + problems;
}

} // namespace TM_B_DeviceTMAnalyzer
