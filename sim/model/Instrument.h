#pragma once
// The simulated analyzer: identity, options, channels with their
// applications, settings in the header tree, the amplifier under test, mass
// memory and scripted states. One instrument serves every session; a session
// holds the lock while it executes a message.

#include "sim/core/CommandTable.h"
#include "sim/core/FaultPlan.h"
#include "sim/core/ScpiSession.h"
#include "sim/core/SettingStore.h"
#include "sim/model/Acquisition.h"
#include "sim/model/MassMemory.h"
#include "sim/model/PaModel.h"
#include "sim/signal/Predistorter.h"
#include "sim/signal/Stimulus.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Sim
{

struct InstrumentConfig
{
    std::string family = "ZR9";
    std::string firmware = "2.30.03";
    std::string serial = "100005";
    std::optional<std::vector<std::string>> options; // none given: the family's own set
    std::filesystem::path storage;
    PaModelParams model;
    bool probeDetected = true;       // PROB:SET:STAT? answers DET or NDET
    unsigned refSignalRedWrites = 0; // reference-signal transfers that leave the LED red
    unsigned dpdPendingPolls = 0;    // DPD update polls answered YELL before GRE
    std::set<std::string> noResult;  // GAIN, P1DB, P2DB, P3DB, EVM, ACP, MCAC answer NAN
    int tracePoints = 401;
    std::uint64_t seed = 1; // of the stimuli and of the noise and capture places
};

struct Channel
{
    std::string name;
    std::string type;                           // application: SAN, LTE, MDO, MWCD, MC2K, AMPL
    std::map<std::string, std::string> windows; // window name -> result display
    std::optional<Acquisition> acquisition;     // the last measurement, none before the first
};

class Instrument
{
public:
    explicit Instrument(InstrumentConfig config);

    const CommandTable& Table() const { return table_; }
    FaultPlan& Faults() { return faults_; }
    std::mutex& Mutex() { return mutex_; }
    const InstrumentConfig& Config() const { return config_; }
    const PaModel& Model() const { return model_; }

    std::unique_ptr<ScpiSession> NewSession();

    // Everything below runs under Mutex(), from the command handlers.
    std::string Identity() const;
    std::string OptionList() const;
    bool HasOption(std::string_view code) const;
    void Preset(); // *RST and SYST:PRES: one spectrum channel, settings at their defaults
    double MaxFrequency() const;

    // A setting of the current channel (or of a named one) with default suffixes.
    void Set(std::string_view pattern, Value value);
    double Number(std::string_view pattern, const std::string& channel = {}) const
    {
        return settings_.Number(table_, pattern, {}, channel);
    }

    SettingStore& Settings() { return settings_; }
    const SettingStore& Settings() const { return settings_; }
    MassMemory& Files() { return mmem_; }

    std::vector<Channel>& Channels() { return channels_; }
    Channel& Current();
    Channel* ChannelNamed(std::string_view name);

    // The amplifier measurement as configured in the amplifier channel: the
    // generator's level and waveform, the modelling range, the DPD fit.
    Drive ConfiguredDrive() const;
    DpdFit ConfiguredDpdFit() const;
    double CarrierHz() const;
    // The stimulus of the amplifier channel's waveform.
    std::shared_ptr<const Signal::Stimulus> ConfiguredStimulus() const;
    // The generator's level plus the waveform's crest factor.
    double PeakInputDbm() const;
    // A measurement of the current channel with what drives the amplifier now.
    const Acquisition& Acquire();
    bool NoResult(std::string_view name) const
    {
        return config_.noResult.count(std::string(name)) != 0;
    }

    bool RefSignalGreen() const
    {
        return refSignalWritten && refSignalWrites > config_.refSignalRedWrites;
    }
    void ApplyPendingTables()
    {
        if (pendingTables)
            predistortion = *std::exchange(pendingTables, std::nullopt);
    }

    // Scripted states.
    unsigned refSignalWrites = 0;
    bool refSignalWritten = false;
    int dpdPollsLeft = -1;                     // -1: no update started
    Predistorter predistortion;                // the tables the generator plays with
    std::optional<Predistorter> pendingTables; // fitted, waiting for the transfer to finish
    bool formatReal = false;
    bool markerAtPeak = false;

private:
    void BuildTable();
    std::string AmplifierChannel() const;

    InstrumentConfig config_;
    PaModel model_;
    CommandTable table_;
    SettingStore settings_;
    FaultPlan faults_;
    MassMemory mmem_;
    std::mutex mutex_;
    std::vector<Channel> channels_;
    std::size_t currentIndex_ = 0;
    std::mt19937_64 rng_;

    friend struct CommandBuilder;
};

} // namespace Tollmark::Varnock::Sim
