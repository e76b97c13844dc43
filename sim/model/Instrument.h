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

    const CommandTable& table() const { return table_; }
    FaultPlan& faults() { return faults_; }
    std::mutex& mutex() { return mutex_; }
    const InstrumentConfig& config() const { return config_; }
    const PaModel& model() const { return model_; }

    std::unique_ptr<ScpiSession> newSession();

    // Everything below runs under mutex(), from the command handlers.
    std::string identity() const;
    std::string optionList() const;
    bool hasOption(std::string_view code) const;
    void preset(); // *RST and SYST:PRES: one spectrum channel, settings at their defaults
    double maxFrequency() const;

    // A setting of the current channel (or of a named one) with default suffixes.
    void set(std::string_view pattern, Value value);
    double number(std::string_view pattern, const std::string& channel = {}) const
    {
        return settings_.number(table_, pattern, {}, channel);
    }

    SettingStore& settings() { return settings_; }
    const SettingStore& settings() const { return settings_; }
    MassMemory& massMemory() { return mmem_; }

    std::vector<Channel>& channels() { return channels_; }
    Channel& current();
    Channel* channelNamed(std::string_view name);

    // The amplifier measurement as configured in the amplifier channel: the
    // generator's level and waveform, the modelling range, the DPD fit.
    Drive drive() const;
    DpdFit dpdFit() const;
    double carrierHz() const;
    // The stimulus of the amplifier channel's waveform.
    std::shared_ptr<const Signal::Stimulus> stimulus() const;
    // The generator's level plus the waveform's crest factor.
    double peakInputDbm() const;
    // A measurement of the current channel with what drives the amplifier now.
    const Acquisition& acquire();
    bool noResult(std::string_view name) const
    {
        return config_.noResult.count(std::string(name)) != 0;
    }

    bool refSignalGreen() const
    {
        return refSignalWritten && refSignalWrites > config_.refSignalRedWrites;
    }
    void applyPendingTables()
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
    void buildTable();
    std::string amplifierChannel() const;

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
