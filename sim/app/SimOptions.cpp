// The command line and the YAML file read into one SimOptions: every key
// and switch checked against its range, unknown keys refused, faults parsed
// into their rules.

#include "sim/app/SimOptions.h"

#include <cmath>
#include <complex>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <yaml-cpp/yaml.h>

namespace Tollmark::Varnock::Sim
{
namespace
{
std::vector<std::string> SplitAnswers(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;)
    {
        const auto bar = text.find('|', start);
        out.emplace_back(text.substr(start, bar - start));
        if (bar == std::string_view::npos)
            return out;
        start = bar + 1;
    }
}

void CheckKeys(const YAML::Node& node, const std::vector<std::string_view>& known,
               const std::string& where)
{
    for (const auto& item : node)
    {
        const std::string key = item.first.as<std::string>();
        bool found = false;
        for (auto k : known)
            found = found || k == key;
        if (!found)
            throw std::runtime_error(where + ": unknown key '" + key + "' (line " +
                                     std::to_string(item.first.Mark().line + 1) + ")");
    }
}

std::vector<std::string> ScalarOrList(const YAML::Node& node)
{
    std::vector<std::string> out;
    if (node.IsSequence())
        for (const auto& v : node)
            out.push_back(v.as<std::string>());
    else
        out.push_back(node.as<std::string>());
    return out;
}
} // namespace

double CheckNumber(std::string_view what, std::string_view name, double value)
{
    const NumberRange* range = nullptr;
    for (const NumberRange& r : kNumberRanges)
        if (r.name == name)
            range = &r;
    if (range == nullptr)
        throw std::logic_error("no range for " + std::string(name));
    if (std::isfinite(value) && value >= range->least && value <= range->most)
        return value;
    const std::string unit = range->unit.empty() ? "" : " " + std::string(range->unit);
    std::ostringstream text;
    text.precision(12);
    text << what << ": " << value << unit << " lies outside " << range->least << " to "
         << range->most << unit;
    throw std::invalid_argument(text.str());
}

std::chrono::milliseconds CheckedDuration(std::string_view what, std::string_view name,
                                          std::string_view text)
{
    std::chrono::milliseconds duration{};
    try
    {
        duration = ParseDuration(text);
    }
    catch (const std::invalid_argument& e)
    {
        throw std::invalid_argument(std::string(what) + ": " + e.what());
    }
    CheckNumber(what, name, static_cast<double>(duration.count()));
    return duration;
}

FaultSpec ParseFaultArgument(FaultSpec::Kind kind, std::string_view argument)
{
    FaultSpec fault{kind, {}, {}};
    const auto eq = argument.find('=');
    fault.header = std::string(argument.substr(0, eq));
    if (fault.header.empty())
        throw std::invalid_argument("no header in '" + std::string(argument) + "'");
    if (kind == FaultSpec::Kind::NoAnswer)
    {
        if (eq != std::string_view::npos)
            throw std::invalid_argument("--no-answer takes a header only: '" +
                                        std::string(argument) + "'");
        return fault;
    }
    if (eq == std::string_view::npos)
        throw std::invalid_argument("expected HEADER=VALUE: '" + std::string(argument) + "'");
    const std::string_view value = argument.substr(eq + 1);
    if (kind == FaultSpec::Kind::Answer)
        fault.values = SplitAnswers(value);
    else
        fault.values.emplace_back(value);
    return fault;
}

namespace
{
// Complex filter taps as a list of [re, im] pairs (or plain numbers).
std::vector<std::complex<double>> ReadTaps(const YAML::Node& node, const std::string& where)
{
    if (!node.IsSequence())
        throw std::runtime_error(where + ": a list of taps, each [re, im] or a number");
    std::vector<std::complex<double>> taps;
    for (const auto& tap : node)
        if (tap.IsSequence() && tap.size() == 2)
            taps.emplace_back(tap[0].as<double>(), tap[1].as<double>());
        else if (tap.IsScalar())
            taps.emplace_back(tap.as<double>(), 0.0);
        else
            throw std::runtime_error(where + ": a tap is [re, im] or a number (line " +
                                     std::to_string(tap.Mark().line + 1) + ")");
    return taps;
}

// A whole number of the configuration file within the range of `name`.
long long CountOf(const YAML::Node& node, const std::string& what, std::string_view name)
{
    const double value = node.as<double>();
    if (value != std::floor(value))
        throw std::runtime_error(what + ": " + node.as<std::string>() + " is not a whole number");
    try
    {
        return static_cast<long long>(CheckNumber(what, name, value));
    }
    catch (const std::invalid_argument& e)
    {
        throw std::runtime_error(e.what());
    }
}

// The amplifier model: one key per parameter, each checked against its
// physical range once all are read.
void ReadModel(const YAML::Node& model, const std::string& path, PaModelParams& params)
{
    struct Field
    {
        std::string_view key;
        double PaModelParams::*member;
    };
    static const Field kFields[] = {
        {"gain", &PaModelParams::gainDb},
        {"psat", &PaModelParams::psatDbm},
        {"smoothness", &PaModelParams::smoothness},
        {"phase-max", &PaModelParams::phaseMaxDeg},
        {"phase-beta", &PaModelParams::phaseBeta},
        {"crest-factor", &PaModelParams::crestFactorDb},
        {"reference-frequency", &PaModelParams::referenceFrequencyHz},
        {"band", &PaModelParams::bandHz},
        {"gain-slope", &PaModelParams::gainSlopeDb},
        {"psat-slope", &PaModelParams::psatSlopeDb},
        {"ripple", &PaModelParams::rippleDb},
        {"ripple-period", &PaModelParams::ripplePeriodHz},
        {"oip2", &PaModelParams::oip2Dbm},
        {"harmonic-loss", &PaModelParams::harmonicLossDb},
        {"noise-floor", &PaModelParams::noiseFloorDbmHz},
        {"evm-floor", &PaModelParams::evmFloorPct},
        {"capture-length", &PaModelParams::captureMs},
        {"regularisation", &PaModelParams::regularisation},
    };
    std::vector<std::string_view> keys{"memory-taps", "output-taps", "envelope-memory",
                                       "dpd-memory-depth", "dpd-learning"};
    for (const Field& f : kFields)
        keys.push_back(f.key);
    const std::string where = path + ": model";
    CheckKeys(model, keys, where);
    for (const Field& f : kFields)
        if (model[std::string(f.key)])
        {
            const double value = model[std::string(f.key)].as<double>();
            if (!std::isfinite(value))
                throw std::runtime_error(where + ": " + std::string(f.key) + ": " +
                                         model[std::string(f.key)].as<std::string>() +
                                         " is not a finite number");
            params.*f.member = value;
        }
    if (model["memory-taps"])
        params.memoryTaps = ReadTaps(model["memory-taps"], where + ": memory-taps");
    if (model["output-taps"])
        params.outputTaps = ReadTaps(model["output-taps"], where + ": output-taps");
    if (model["envelope-memory"])
        params.envelopeMemory = ReadTaps(model["envelope-memory"], where + ": envelope-memory");
    if (model["dpd-memory-depth"])
        params.dpdMemoryDepth = model["dpd-memory-depth"].as<int>();
    if (const YAML::Node learning = model["dpd-learning"])
    {
        const auto text = learning.as<std::string>();
        if (text != "indirect" && text != "direct")
            throw std::runtime_error(where + ": dpd-learning '" + text +
                                     "' is neither indirect nor direct");
        params.dpdLearning = text == "direct" ? DpdLearning::Direct : DpdLearning::Indirect;
    }
    if (const std::string problem = CheckModelParams(params); !problem.empty())
        throw std::runtime_error(path + ": " + problem);
}

void ReadFaults(const YAML::Node& faults, const std::string& path, SimOptions& options)
{
    CheckKeys(faults, {"drop-after", "delay", "no-answer", "error", "answer"}, path + ": faults");
    if (faults["drop-after"])
        options.dropAfter = static_cast<unsigned>(
            CountOf(faults["drop-after"], path + ": faults: drop-after", "drop-after"));
    for (auto [key, kind] :
         {std::pair{"delay", FaultSpec::Kind::Delay}, std::pair{"error", FaultSpec::Kind::Error},
          std::pair{"answer", FaultSpec::Kind::Answer}})
        if (const YAML::Node map = faults[key])
            for (const auto& item : map)
                options.faults.push_back(
                    FaultSpec{kind, item.first.as<std::string>(), ScalarOrList(item.second)});
    if (faults["no-answer"])
        for (const auto& header : ScalarOrList(faults["no-answer"]))
            options.faults.push_back(FaultSpec{FaultSpec::Kind::NoAnswer, header, {}});
}

// The instrument's identity, storage and scripted states.
void ReadInstrument(const YAML::Node& root, const std::string& path, InstrumentConfig& in)
{
    if (root["family"])
        in.family = root["family"].as<std::string>();
    if (root["firmware"])
        in.firmware = root["firmware"].as<std::string>();
    if (root["serial"])
        in.serial = root["serial"].as<std::string>();
    if (root["options"])
        in.options =
            root["options"].IsNull() ? std::vector<std::string>{} : ScalarOrList(root["options"]);
    if (root["storage"])
    {
        std::filesystem::path storage = root["storage"].as<std::string>();
        if (storage.is_relative())
            storage = std::filesystem::path(path).parent_path() / storage;
        in.storage = storage;
    }
    if (root["probe"])
        in.probeDetected = root["probe"].as<bool>();
    if (root["trace-points"])
        in.tracePoints = static_cast<int>(
            CountOf(root["trace-points"], path + ": trace-points", "trace-points"));
    if (root["refsignal-red"])
        in.refSignalRedWrites = static_cast<unsigned>(
            CountOf(root["refsignal-red"], path + ": refsignal-red", "refsignal-red"));
    if (root["dpd-pending"])
        in.dpdPendingPolls = static_cast<unsigned>(
            CountOf(root["dpd-pending"], path + ": dpd-pending", "dpd-pending"));
    if (root["no-result"])
        for (const auto& name : ScalarOrList(root["no-result"]))
            in.noResult.insert(name);
    if (root["seed"])
        in.seed = root["seed"].as<std::uint64_t>();
}
} // namespace

void LoadConfigFile(const std::string& path, SimOptions& options)
{
    YAML::Node root;
    try
    {
        root = YAML::LoadFile(path);
    }
    catch (const YAML::Exception& e)
    {
        throw std::runtime_error(path + ": " + e.what());
    }
    if (root.IsNull())
        return;
    if (!root.IsMap())
        throw std::runtime_error(path + ": the top level must be a map");
    try
    {
        CheckKeys(root,
                  {"family", "firmware", "serial", "options", "storage", "probe", "trace-points",
                   "model", "no-result", "refsignal-red", "dpd-pending", "faults", "seed"},
                  path);
        ReadInstrument(root, path, options.instrument);
        if (const YAML::Node model = root["model"])
            ReadModel(model, path, options.instrument.model);
        if (const YAML::Node faults = root["faults"])
            ReadFaults(faults, path, options);
    }
    catch (const YAML::Exception& e)
    {
        throw std::runtime_error(path + ": " + e.what());
    }
}

void ApplyFaults(Instrument& instrument, const SimOptions& options)
{
    FaultPlan& plan = instrument.Faults();
    plan.dropAfter = options.dropAfter;
    for (const FaultSpec& fault : options.faults)
    {
        FaultRule& rule = plan.Rule(instrument.Table(), fault.header);
        switch (fault.kind)
        {
        case FaultSpec::Kind::Delay:
            rule.delay = CheckedDuration("--delay " + fault.header, "delay", fault.values.at(0));
            break;
        case FaultSpec::Kind::NoAnswer:
            rule.noAnswer = true;
            break;
        case FaultSpec::Kind::Error:
        {
            const std::string& v = fault.values.at(0);
            const auto comma = v.find(',');
            try
            {
                rule.errorCode = std::stoi(v.substr(0, comma));
            }
            catch (const std::exception&)
            {
                throw std::invalid_argument("bad error code '" + v + "' for " + fault.header);
            }
            if (rule.errorCode >= 0)
                throw std::invalid_argument("error codes are negative: '" + v + "'");
            CheckNumber("--error " + fault.header, "error", rule.errorCode);
            rule.errorDetail = comma == std::string::npos ? std::string{} : v.substr(comma + 1);
            break;
        }
        case FaultSpec::Kind::Answer:
            if (fault.header.find('?') == std::string::npos)
                throw std::invalid_argument("only a query can have scripted answers: " +
                                            fault.header);
            rule.answers = fault.values;
            break;
        }
    }
}

} // namespace Tollmark::Varnock::Sim
