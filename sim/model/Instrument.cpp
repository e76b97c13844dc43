// The instrument's families and identity, its channels and applications,
// and one acquisition with what drives the amplifier now.

#include "sim/model/Instrument.h"

#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Tollmark::Varnock::Sim
{
namespace
{

using Tollmark::Varnock::Toolkit::Text::EqualsNoCase;
// Families differ in model name, frequency range, trigger inputs and the
// options they ship with: the compact ZR4 has no EVDO/CDMA2000 application and
// neither it nor the millimetre-wave ZR6 has the electronic attenuator.
struct FamilyInfo
{
    std::string_view family;
    std::string_view model;
    double maxFrequencyHz;
    std::vector<std::string> defaultOptions;
};
// The first row doubles as the fallback of FamilyInfoOf, so reordering the rows changes what an
// unknown family gets.
const FamilyInfo kFamilies[] = {
    {"ZR9", "ZR9-26", 26.5e9, {"Q27", "Q63", "Q59", "Q58", "H32", "H31"}},
    {"ZR4", "ZR4-8", 8e9, {"Q27", "Q63", "Q58", "H31"}},
    {"ZR6", "ZR6-43", 43.5e9, {"Q27", "Q63", "Q59", "Q58", "H31"}},
};

// The match is exact and case-sensitive, and a family without a row silently gets the ZR9 data.
// The reference points into the static table and stays valid.
const FamilyInfo& FamilyInfoOf(const std::string& family)
{
    for (const auto& f : kFamilies)
        if (f.family == family)
            return f;
    return kFamilies[0];
}
} // namespace

// config_ is declared ahead of model_, mmem_ and rng_, so it is filled before they read from it.
// Moving its declaration below theirs would break this.
Instrument::Instrument(InstrumentConfig config)
    : config_(std::move(config)), model_(config_.model), mmem_(config_.storage), rng_(config_.seed)
{
    // Only an absent list gets the family's set; a list given as empty stays empty, and
    // OptionList() then answers 0.
    if (!config_.options)
    {
        const auto& defaults = FamilyInfoOf(config_.family).defaultOptions;
        config_.options.emplace(defaults.begin(), defaults.end());
    }
    BuildTable();
    Preset();
}

std::unique_ptr<ScpiSession> Instrument::NewSession()
{
    // The mutex goes in by reference and the fault plan by address, so the instrument has to
    // outlive its sessions.
    return std::make_unique<ScpiSession>(table_, settings_, mutex_, &faults_);
}

std::string Instrument::Identity() const
{
    // The default configuration gives Tollmark,ZR9-26,100005,2.30.03.
    return "Tollmark," + std::string(FamilyInfoOf(config_.family).model) + "," + config_.serial +
           "," + config_.firmware;
}

std::string Instrument::OptionList() const
{
    if (config_.options->empty())
        return "0";
    std::string out;
    for (const auto& o : *config_.options)
        out += (out.empty() ? "" : ",") + o;
    return out;
}

bool Instrument::HasOption(std::string_view code) const
{
    // An empty code counts as present, so a caller can pass one where no option is required.
    return code.empty() || std::any_of(config_.options->begin(), config_.options->end(),
                                       [&](const std::string& o) { return EqualsNoCase(o, code); });
}

double Instrument::MaxFrequency() const
{
    return FamilyInfoOf(config_.family).maxFrequencyHz;
}

// Dropping the channels also drops their acquisitions. One channel has to exist again afterwards,
// because Current() falls back to the first element.
void Instrument::Preset()
{
    settings_.ClearAll();
    channels_.clear();
    channels_.push_back(Channel{"Spectrum", "SAN", {{"1", "DIAGram"}}, {}});
    currentIndex_ = 0;
    settings_.SelectChannel("Spectrum");
    mmem_.Reset();
    formatReal = false;
    markerAtPeak = false;
    refSignalWritten = false;
    dpdPollsLeft = -1;
    predistortion = {};
    // Fitted tables still waiting are discarded; otherwise ApplyPendingTables() would bring them
    // back after the preset.
    pendingTables.reset();
}

void Instrument::Set(std::string_view pattern, Value value)
{
    const CommandEntry* e = table_.Find(pattern);
    // An unknown pattern is a mistake in the calling code, so it throws instead of becoming a SCPI
    // error.
    if (e == nullptr)
        throw std::logic_error("no setting " + std::string(pattern));
    settings_.Set(*e, CommandTable::DefaultSuffixes(e->pattern), std::move(value));
}

Channel& Instrument::Current()
{
    for (auto& c : channels_)
        if (c.name == settings_.CurrentChannel())
            return c;
    return channels_.front();
}

// Unlike Current(), this ignores case and reports a miss as null. Adding or removing channels can
// invalidate the pointer.
Channel* Instrument::ChannelNamed(std::string_view name)
{
    for (auto& c : channels_)
        if (EqualsNoCase(c.name, name))
            return &c;
    return nullptr;
}

// The amplifier application's settings; without its channel, their defaults.
std::string Instrument::AmplifierChannel() const
{
    for (const auto& c : channels_)
        if (c.type == "AMPL")
            return c.name;
    return "Amplifier";
}

Drive Instrument::ConfiguredDrive() const
{
    const std::string amplifier = AmplifierChannel();
    // The values are positional and both are numbers, so swapping level and range would still
    // compile.
    return Drive{
        settings_.Number(table_, "CONFigure:GENerator:POWer:LEVel", {}, amplifier),
        settings_.Number(table_, "CONFigure:MODeling:LRANge", {}, amplifier),
    };
}

std::shared_ptr<const Signal::Stimulus> Instrument::ConfiguredStimulus() const
{
    const auto& waveform = std::get<std::string>(
        settings_.Get(table_, "CONFigure:REFSignal:CWF:FPATh", {}, AmplifierChannel()));
    // The configured seed is used here rather than rng_, so asking for the stimulus does not
    // disturb the random sequence of the acquisitions.
    return Signal::StimulusFor(Signal::StandardOf(waveform, config_.model.crestFactorDb),
                               config_.seed);
}

double Instrument::PeakInputDbm() const
{
    return ConfiguredDrive().averageDbm + ConfiguredStimulus()->crestDb;
}

DpdFit Instrument::ConfiguredDpdFit() const
{
    const std::string amplifier = AmplifierChannel();
    auto text = [&](std::string_view pattern)
    { return std::get<std::string>(settings_.Get(table_, pattern, {}, amplifier)); };
    // Positional again: the first four values come from the amplifier channel's settings, the last
    // three from the model configuration.
    return DpdFit{
        text("CONFigure:MODeling:AMAM:ORDer"),
        text("CONFigure:MODeling:AMPM:ORDer"),
        settings_.Number(table_, "CONFigure:MODeling:LRANge", {}, amplifier),
        settings_.Number(table_, "CONFigure:DPD:TRADeoff", {}, amplifier),
        config_.model.dpdMemoryDepth,
        config_.model.dpdLearning,
        config_.model.regularisation,
    };
}

const Acquisition& Instrument::Acquire()
{
    Acquisition a;
    a.drive = ConfiguredDrive();
    a.carrierHz = CarrierHz();
    // Centre, span and bandwidth belong to the current channel, while drive and carrier come from
    // the amplifier channel, so centre and carrier may differ.
    a.centreHz = Number("[SENSe]:FREQuency:CENTer");
    a.spanHz = Number("[SENSe]:FREQuency:SPAN");
    a.rbwHz = Number("[SENSe]:BANDwidth[:RESolution]");
    auto m = std::make_shared<Measured>();
    // The capture uses the tables in predistortion; tables in pendingTables have no effect until
    // ApplyPendingTables() runs. The figures below derive from this capture, so it has to be taken
    // first.
    m->capture =
        Signal::TakeCapture(ConfiguredStimulus(), model_, predistortion, a.drive.averageDbm,
                            a.carrierHz, config_.model.captureMs, rng_);
    m->spectrum = Signal::WelchSpectrum(m->capture);
    m->evmPct = Signal::EvmPercent(m->capture);
    m->peakDbm = a.drive.averageDbm + m->capture.stimulus->crestDb;
    m->noiseFloorDbmHz = config_.model.noiseFloorDbmHz;
    // At least two points are kept, because the step below divides by the size minus one.
    std::vector<double> sweep(static_cast<std::size_t>(std::max(config_.tracePoints, 2)));
    // The levels rise evenly from peak minus range up to the peak: a peak of 0 dBm, a range of 30
    // dB and 401 points give -30 dBm to 0 dBm in steps of 0.075 dB.
    for (std::size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = m->peakDbm - a.drive.rangeDb +
                   a.drive.rangeDb * static_cast<double>(i) / static_cast<double>(sweep.size() - 1);
    m->traces = Signal::AmAmAmPm(m->capture, sweep);
    a.measured = std::move(m);
    // The result replaces the current channel's previous one, so a reference from an earlier call
    // for that channel then shows the new data.
    Current().acquisition = std::move(a);
    return *Current().acquisition;
}

double Instrument::CarrierHz() const
{
    return settings_.Number(table_, "[SENSe]:FREQuency:CENTer", {}, AmplifierChannel());
}

} // namespace Tollmark::Varnock::Sim
