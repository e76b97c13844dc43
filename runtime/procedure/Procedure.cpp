#include "runtime/procedure/Procedure.h"

#include "runtime/procedure/LimitsSection.h"
#include "runtime/procedure/NameHints.h"
#include "runtime/results/StepName.h"
#include "runtime/services/PathLossTable.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <sstream>
#include <tuple>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// The instance record's name fields hold 64 bytes with the terminator.
constexpr std::size_t kMaxNameBytes = 63;
// Deeper nesting than this is no procedure a person writes.
constexpr int kMaxNesting = 64;
// Far above any procedure a person writes; the reader holds the document whole.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
// One pass tells this many faults at most; the rest follow once these are mended.
constexpr std::size_t kMaxFaults = 100;

std::string JoinLines(const std::vector<std::string>& messages)
{
    std::string text;
    for (const auto& m : messages)
        text += (text.empty() ? "" : "\n") + m;
    return text;
}

using Variables = std::vector<std::pair<std::string, std::string>>;

bool HasVariable(const std::string& text)
{
    return text.find("${") != std::string::npos;
}

// The text with every ${VAR} replaced; nullopt with `problem` set when a
// variable is unknown or a ${ is not closed.
std::optional<std::string> Substitute(const std::string& text, const Variables& vars,
                                      std::string& problem)
{
    std::string out;
    std::size_t pos = 0;
    while (true)
    {
        const auto start = text.find("${", pos);
        if (start == std::string::npos)
            break;
        const auto end = text.find('}', start);
        if (end == std::string::npos)
        {
            problem = "unclosed ${ in \"" + text + "\"";
            return std::nullopt;
        }
        const auto name = text.substr(start + 2, end - start - 2);
        const auto found = std::find_if(vars.rbegin(), vars.rend(),
                                        [&](const auto& v) { return v.first == name; });
        if (found == vars.rend())
        {
            problem = "no loop variable named " + name + " here";
            return std::nullopt;
        }
        out += text.substr(pos, start - pos) + found->second;
        pos = end + 1;
    }
    return out + text.substr(pos);
}

// The variables of iteration `index` of a loop: its own replace outer ones
// of the same name.
Variables IterationVariables(const Variables& outer, const PlanNode& loop, std::size_t index)
{
    auto vars = outer;
    for (const auto& [name, values] : loop.columns)
    {
        std::erase_if(vars, [&column = name](const auto& v) { return v.first == column; });
        vars.emplace_back(name, values[index]);
    }
    return vars;
}

bool NamesSimulator(const PlanValue& value, const std::string& text)
{
    return value.id == "VisaResource" && text.rfind("sim", 0) == 0;
}

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

class Loader
{
public:
    Loader(std::filesystem::path file, const CatalogueProvider& catalogues,
           const std::vector<Override>& overrides, const PlanLimits& limits)
        : file_(std::move(file)), catalogues_(catalogues), overrides_(overrides), limits_(limits)
    {
    }

    Procedure Run(int repeat)
    {
        // The reader holds the whole document, many times its size in nodes.
        std::error_code error;
        const auto size = std::filesystem::file_size(file_, error);
        if (!error && size > kMaxFileBytes)
            throw ProcedureError({file_.string() + ": the file has " + std::to_string(size) +
                                  " bytes; a procedure file holds at most " +
                                  std::to_string(kMaxFileBytes >> 20) + " MiB"});
        YAML::Node root;
        try
        {
            root = YAML::LoadFile(file_.string());
        }
        catch (const YAML::BadFile&)
        {
            throw ProcedureError({file_.string() + ": cannot be read"});
        }
        catch (const YAML::Exception& e)
        {
            throw ProcedureError({At(e.mark).Text() + ": " + e.msg});
        }
        procedure_.file = file_;
        procedure_.name = file_.stem().string();
        procedure_.plan.file = file_.string();
        procedure_.plan.repetitions = static_cast<std::uint32_t>(repeat);
        try
        {
            if (!root.IsMap())
                Fail(root, "a procedure is a map with blocks: and steps:");
            else
                ReadTop(root);
            if (!stopped_)
                CountSteps(static_cast<std::uint64_t>(repeat));
            if (!stopped_)
                CheckIterations(procedure_.plan.top, {});
        }
        catch (const YAML::Exception& e)
        {
            // A shape the reader did not expect (a list where a map belongs, say).
            Fail(e.mark, e.msg);
        }
        CheckOverridesUsed();
        procedure_.testStepIds = lastStepId_;
        if (!stopped_)
            CheckLimits(procedure_, catalogues_,
                        [this](int line, int column, const std::string& message, bool warning)
                        {
                            if (warning)
                                WarnAt(line, column, message);
                            else
                                FailAt(line, column, message);
                        });
        if (truncated_)
            errors_.push_back(file_.string() + ": more faults follow; the first " +
                              std::to_string(kMaxFaults) + " are shown");
        const auto inFileOrder = [](std::vector<Located>& faults)
        {
            std::stable_sort(faults.begin(), faults.end(),
                             [](const Located& a, const Located& b)
                             { return std::tie(a.line, a.column) < std::tie(b.line, b.column); });
        };
        inFileOrder(warnings_);
        if (!located_.empty() || !errors_.empty())
        {
            // In file order, warnings among them, then the faults that have
            // no place in the file.
            located_.insert(located_.end(), warnings_.begin(), warnings_.end());
            inFileOrder(located_);
            std::vector<std::string> messages;
            for (auto& fault : located_)
                messages.push_back(std::move(fault.text));
            messages.insert(messages.end(), errors_.begin(), errors_.end());
            throw ProcedureError(messages);
        }
        for (auto& warning : warnings_)
            procedure_.warnings.push_back(std::move(warning.text));
        return std::move(procedure_);
    }

private:
    SourcePosition At(const YAML::Mark& mark) const
    {
        if (mark.is_null())
            return {file_.string(), 0, 0};
        return {file_.string(), mark.line + 1, mark.column + 1};
    }

    void Fail(const YAML::Node& node, const std::string& message) { Fail(node.Mark(), message); }
    void Fail(const YAML::Mark& mark, const std::string& message)
    {
        const auto at = At(mark);
        FailAt(at.line, at.column, message);
    }
    void FailAt(int line, int column, const std::string& message)
    {
        // Loops check their steps once per iteration; a fault is told once.
        auto text = SourcePosition{file_.string(), line, column}.Text() + ": " + message;
        if (!told_.insert(text).second)
            return;
        if (located_.size() >= kMaxFaults)
        {
            truncated_ = true;
            return;
        }
        located_.push_back({line, column, std::move(text)});
    }

    void Warn(const YAML::Mark& mark, const std::string& message)
    {
        const auto at = At(mark);
        WarnAt(at.line, at.column, message);
    }
    void WarnAt(int line, int column, const std::string& message)
    {
        auto text = SourcePosition{file_.string(), line, column}.Text() + ": warning: " + message;
        if (told_.insert(text).second)
            warnings_.push_back({line, column, std::move(text)});
    }

    std::string Scalar(const YAML::Node& node, const std::string& what)
    {
        if (!node.IsScalar())
        {
            Fail(node, what + " must be a single value");
            return {};
        }
        return node.Scalar();
    }

    void ReadTop(const YAML::Node& root)
    {
        static const std::vector<std::string> known = {
            "procedure", "dut",       "lot",    "blocks",       "generator",
            "paths",     "simulator", "limits", "block-errors", "steps"};
        for (const auto& entry : root)
        {
            const auto key = entry.first.as<std::string>();
            if (std::find(known.begin(), known.end(), key) == known.end())
                Fail(entry.first, "unknown section \"" + key + "\"" + Suggest(key, known) +
                                      " (known: " + JoinList(known) + ")");
        }
        if (root["block-errors"])
        {
            const auto text = Scalar(root["block-errors"], "block-errors");
            if (text == "fail" || text == "log")
                procedure_.blockErrorsFail = text == "fail";
            else
                Fail(root["block-errors"], "block-errors: \"" + text +
                                               "\" is neither fail nor log" +
                                               Suggest(text, {"fail", "log"}));
        }
        if (root["procedure"])
            procedure_.name = Scalar(root["procedure"], "procedure");
        ReadBlocks(root["blocks"], root);
        if (root["generator"])
            procedure_.generator = ReadGenerator(root["generator"], nullptr);
        if (root["paths"])
            ReadPaths(root["paths"]);
        if (root["simulator"])
            ReadSimulator(root["simulator"]);
        if (root["dut"])
            procedure_.dut = Scalar(root["dut"], "dut");
        if (root["lot"])
            procedure_.lot = Scalar(root["lot"], "lot");
        if (root["limits"])
            procedure_.limits = ReadLimitsSection(
                root["limits"], procedure_.blocks,
                [this](const YAML::Mark& mark, const std::string& message) { Fail(mark, message); },
                [this](const YAML::Mark& mark) { return At(mark).Text(); });
        const auto steps = root["steps"];
        if (!steps || !steps.IsSequence())
            Fail(steps ? steps : root, "steps: must be a list of steps");
        else
            procedure_.plan.top = BuildSteps(steps, 0);
    }

    // Names reach the host's command line and every log line: no control
    // characters, nothing an option parser takes for an option.
    bool CheckName(const YAML::Node& node, const std::string& what, const std::string& value,
                   bool instanceName)
    {
        std::string problem;
        if (value.empty())
            problem = what + " must not be empty";
        else if (value.size() > kMaxNameBytes)
            problem = what + " \"" + value + "\" has " + std::to_string(value.size()) +
                      " bytes; at most 63 fit";
        else if (std::any_of(value.begin(), value.end(),
                             [](char c)
                             { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            problem = what + " must not hold control characters (NUL, line feed, tab, ...)";
        else if (value.front() == '-')
            problem = what + " \"" + value + "\" must not begin with -";
        else if (instanceName && value.find('.') != std::string::npos)
            problem = what + " \"" + value +
                      "\" must not hold a dot (steps name it as Instance.Function)";
        if (!problem.empty())
            Fail(node, problem);
        return problem.empty();
    }

    void ReadBlocks(const YAML::Node& blocks, const YAML::Node& root)
    {
        if (!blocks || !blocks.IsSequence() || blocks.size() == 0)
        {
            Fail(blocks ? blocks : root, "blocks: must list at least one block instance");
            return;
        }
        for (const auto& node : blocks)
        {
            if (!node.IsMap() || !node["name"])
            {
                Fail(node, "a block needs at least a name:");
                continue;
            }
            BlockInstance block;
            block.position = At(node.Mark());
            block.name = Scalar(node["name"], "name");
            bool usable = CheckName(node["name"], "block name", block.name, true);
            const auto typeNode = node["type"] ? node["type"] : node;
            if (node["type"])
                block.type = Scalar(node["type"], "type");
            // A label left out is the name, whose faults are reported already.
            block.label = block.name;
            if (node["label"])
            {
                block.label = Scalar(node["label"], "label");
                usable = CheckName(node["label"], "label", block.label, false) && usable;
            }
            if (node["log-level"])
            {
                const auto text = Scalar(node["log-level"], "log-level");
                try
                {
                    std::size_t used = 0;
                    block.logLevel = std::stoi(text, &used);
                    if (used != text.size() || block.logLevel < -2 || block.logLevel > 4)
                        throw std::invalid_argument(text);
                }
                catch (const std::exception&)
                {
                    Fail(node["log-level"], "log-level must be a whole number from -2 to 4");
                }
            }
            if (node["emulation"])
            {
                const auto flag = ParseBool(Scalar(node["emulation"], "emulation"));
                if (!flag)
                    Fail(node["emulation"], "emulation must be true or false");
                block.emulation = flag.value_or(false);
            }
            for (const auto& entry : node)
            {
                const auto key = entry.first.as<std::string>();
                if (key != "name" && key != "type" && key != "label" && key != "log-level" &&
                    key != "emulation")
                    Fail(entry.first, "unknown block setting \"" + key + "\"");
            }
            for (const auto& other : procedure_.blocks)
                if (other.name == block.name)
                    Fail(node["name"], "a block named \"" + block.name + "\" exists already");
            // Calls of a block that cannot be used are not told again.
            brokenInstances_.insert(block.name);
            if (!usable)
                continue;
            if (!IsPlainTypeName(block.type))
            {
                Fail(typeNode, "block type \"" + block.type +
                                   "\" is not a plain name (letters, digits and _ only)");
                continue;
            }
            if (block.type.size() > kMaxNameBytes)
            {
                Fail(typeNode, "block type " + block.type + " has " +
                                   std::to_string(block.type.size()) + " bytes; at most 63 fit");
                continue;
            }
            try
            {
                catalogues_(block.type);
            }
            catch (const std::exception& e)
            {
                Fail(typeNode, "block type " + block.type + ": " + e.what());
                continue;
            }
            if (!procedure_.blocks.empty() && procedure_.blocks.front().type != block.type)
                Fail(typeNode, "block " + block.name + " is of type " + block.type + ", block " +
                                   procedure_.blocks.front().name + " of type " +
                                   procedure_.blocks.front().type +
                                   ": all blocks of a run share one host, hence one type");
            brokenInstances_.erase(block.name);
            procedure_.blocks.push_back(std::move(block));
        }
    }

    const FunctionRule* GeneratorRule()
    {
        for (const auto& block : procedure_.blocks)
            if (const auto* rule = catalogues_(block.type).RequiredFunction("GetSigGenSettings"))
                return rule;
        return nullptr;
    }

    // The settings of a generator: section, or of a generator change in the
    // steps (`fromLoop` given): there a value with ${VAR} is checked in
    // every iteration of the loops around it.
    GeneratorSettings ReadGenerator(const YAML::Node& node, std::vector<PlanValue>* fromLoop)
    {
        GeneratorSettings settings;
        if (!node.IsMap())
        {
            Fail(node, "generator: must map reply ids to values");
            return settings;
        }
        const auto* rule = GeneratorRule();
        if (!rule)
        {
            // A block that cannot be read may be the one that asks; its fault is told.
            if (brokenInstances_.empty())
                Fail(node, "no block of this procedure asks a generator for its settings");
            return settings;
        }
        for (const auto& entry : node)
        {
            const auto key = entry.first.as<std::string>();
            const ParameterRule* field = nullptr;
            for (const auto& reply : rule->replies)
                if (reply.id == key)
                    field = &reply;
            if (!field)
            {
                std::vector<std::string> known;
                for (const auto& reply : rule->replies)
                    known.push_back(reply.id);
                Fail(entry.first, "unknown generator setting \"" + key + "\"" +
                                      Suggest(key, known) + " (known: " + JoinList(known) + ")");
                continue;
            }
            const auto text = Scalar(entry.second, key);
            if (fromLoop && HasVariable(text))
            {
                const auto at = At(entry.second.Mark());
                fromLoop->push_back({key, text, true, field, at.line, at.column});
                continue;
            }
            try
            {
                settings[key] = field->Check(text);
            }
            catch (const CatalogueError& e)
            {
                Fail(entry.second, "generator setting " + key + ": " + e.what());
            }
        }
        return settings;
    }

    void ReadPaths(const YAML::Node& node)
    {
        if (!node.IsMap())
        {
            Fail(node, "paths: must map path names to { loss: }, { table: } or { touchstone: }");
            return;
        }
        const auto folder = file_.parent_path();
        for (const auto& entry : node)
        {
            const auto name = entry.first.as<std::string>();
            const auto& settings = entry.second;
            PathEntry path;
            path.position = At(settings.Mark());
            const auto existingFile = [&](const YAML::Node& fileNode)
            {
                const auto file = folder / Scalar(fileNode, "file");
                if (!std::filesystem::is_regular_file(file))
                    Fail(fileNode, "path " + name + ": file " + file.string() + " not found");
                return file;
            };
            if (settings.IsMap() && settings["loss"])
            {
                path.kind = PathEntry::Kind::Loss;
                try
                {
                    path.lossDb = settings["loss"].as<double>();
                }
                catch (const YAML::Exception&)
                {
                    Fail(settings["loss"], "path " + name + ": loss must be a number of dB");
                }
            }
            else if (settings.IsMap() && settings["table"])
            {
                path.kind = PathEntry::Kind::Table;
                path.file = existingFile(settings["table"]);
                if (std::filesystem::is_regular_file(path.file))
                    try
                    {
                        const auto table = PathLossTable::ReadTable(path.file);
                        path.rangeMHz = {table.frequenciesMHz.front(), table.frequenciesMHz.back()};
                    }
                    catch (const PathLossError& e)
                    {
                        Fail(settings["table"], "path " + name + ": " + e.what());
                    }
            }
            else if (settings.IsMap() && settings["touchstone"])
            {
                path.kind = PathEntry::Kind::Touchstone;
                path.file = existingFile(settings["touchstone"]);
                if (settings["parameter"])
                    path.parameter = Scalar(settings["parameter"], "parameter");
            }
            else
                Fail(settings, "path " + name + " needs loss:, table: or touchstone:");
            // A path with a fault is still a known name: its calls are not told again.
            procedure_.paths[name] = path;
        }
    }

    void ReadSimulator(const YAML::Node& node)
    {
        SimulatorSettings sim;
        if (!node.IsMap())
        {
            Fail(node, "simulator: must be a map");
            return;
        }
        for (const auto& entry : node)
        {
            const auto key = entry.first.as<std::string>();
            if (key == "family")
                sim.family = Scalar(entry.second, key);
            else if (key == "firmware")
                sim.firmware = Scalar(entry.second, key);
            else if (key == "options" || key == "args")
            {
                if (!entry.second.IsSequence())
                {
                    Fail(entry.second, key + ": must be a list");
                    continue;
                }
                auto& list = key == "options" ? sim.options : sim.args;
                for (const auto& item : entry.second)
                    list.push_back(Scalar(item, key));
            }
            else
                Fail(entry.first, "unknown simulator setting \"" + key +
                                      "\" (known: family, firmware, options, args)");
        }
        procedure_.simulator = sim;
    }

    // The plan grows node by node; past a limit nothing more is built.
    void Charge(const YAML::Node& step, std::uint64_t bytes)
    {
        memoryBytes_ += bytes;
        if (memoryBytes_ > limits_.maxMemoryBytes && !stopped_)
        {
            Fail(step, "the plan needs more than " + std::to_string(limits_.maxMemoryBytes >> 20) +
                           " MiB (the limit; --max-plan-memory raises it)");
            stopped_ = true;
        }
    }

    void LimitSteps(const YAML::Node& step, std::uint64_t steps)
    {
        if (steps > limits_.maxSteps && !stopped_)
        {
            Fail(step, "the plan grows past " + std::to_string(limits_.maxSteps) +
                           " steps (the limit; --max-steps raises it)");
            stopped_ = true;
        }
    }

    std::size_t Add(const YAML::Node& step, PlanNode node)
    {
        std::uint64_t bytes = sizeof(PlanNode) + node.instance.size() + node.function.size() +
                              node.body.size() * sizeof(std::size_t);
        for (const auto& value : node.parameters)
            bytes += sizeof(PlanValue) + value.id.size() + value.text.size();
        for (const auto& [id, value] : node.settings)
            bytes += 64 + id.size() + value.size();
        for (const auto& [name, values] : node.columns)
            for (const auto& value : values)
                bytes += sizeof(std::string) + name.size() + value.size();
        Charge(step, bytes);
        const auto at = At(step.Mark());
        node.line = at.line;
        node.column = at.column;
        procedure_.plan.nodes.push_back(std::move(node));
        return procedure_.plan.nodes.size() - 1;
    }

    void SumBody(const YAML::Node& step, PlanNode& node)
    {
        std::uint64_t once = 0;
        for (const auto index : node.body)
        {
            const auto& child = procedure_.plan.nodes[index];
            once = SaturatingSum(once, child.steps);
            node.fromLoop = node.fromLoop || child.fromLoop;
        }
        node.steps = SaturatingProduct(once, node.iterations);
        LimitSteps(step, node.steps);
    }

    std::vector<std::size_t> BuildSteps(const YAML::Node& steps, int depth)
    {
        std::vector<std::size_t> body;
        if (!steps.IsSequence())
        {
            Fail(steps, "steps: must be a list");
            return body;
        }
        for (const auto& step : steps)
            if (const auto index = BuildStep(step, depth))
                body.push_back(*index);
        return body;
    }

    // A step the file reaches again through an alias is the node built the
    // first time; reaching a step from inside itself is a cycle.
    std::optional<std::size_t> BuildStep(const YAML::Node& step, int depth)
    {
        if (stopped_)
            return std::nullopt;
        const auto key = step.Mark().pos;
        if (const auto found = built_.find(key); found != built_.end())
            return found->second;
        if (building_.count(key))
        {
            Fail(step, "this step contains itself (an alias inside its own anchor)");
            return std::nullopt;
        }
        if (depth > kMaxNesting)
        {
            Fail(step, "steps nest deeper than " + std::to_string(kMaxNesting) + " levels");
            return std::nullopt;
        }
        building_.insert(key);
        std::optional<std::size_t> index;
        if (step.IsMap() && step["label"] && (step["loop"] || step["repeat"] || step["generator"]))
            Fail(step["label"], "label: names a call step (Instance.Function beside it), "
                                "not a loop, repeat or generator change");
        else if (step.IsScalar())
            index = BuildCall(step, step.Scalar(), YAML::Node(), nullptr);
        else if (step.IsMap() && step["loop"])
            index = BuildLoop(step, depth);
        else if (step.IsMap() && step["repeat"])
            index = BuildRepeat(step, depth);
        else if (step.IsMap() && step["generator"] && step.size() == 1)
        {
            PlanNode change;
            change.kind = PlanNode::Kind::GeneratorChange;
            change.settings = ReadGenerator(step["generator"], &change.parameters);
            change.fromLoop = !change.parameters.empty();
            change.steps = 1;
            index = Add(step, std::move(change));
        }
        else if (step.IsMap() && step.size() == 1)
            index = BuildCall(step, step.begin()->first.as<std::string>(), step.begin()->second,
                              nullptr);
        else if (step.IsMap() && step.size() == 2 && step["label"])
            index = BuildLabelledCall(step);
        else if (step.IsMap() && step["label"])
            Fail(step, "a labelled step is Instance.Function (with parameters) and label: "
                       "beside it, nothing else");
        else
            Fail(step, "a step is Instance.Function (with parameters), loop:, repeat: or "
                       "generator:");
        building_.erase(key);
        built_[key] = index;
        return index;
    }

    std::optional<std::size_t> BuildLoop(const YAML::Node& step, int depth)
    {
        const auto& loop = step["loop"];
        if (!loop.IsMap() || loop.size() == 0 || !step["steps"])
        {
            Fail(step, "loop: maps each variable to its list of values, and needs steps:");
            return std::nullopt;
        }
        PlanNode node;
        node.kind = PlanNode::Kind::Loop;
        for (const auto& entry : loop)
        {
            const auto name = entry.first.as<std::string>();
            if (!entry.second.IsSequence() || entry.second.size() == 0)
            {
                Fail(entry.second, "loop variable " + name + " needs a non-empty list of values");
                return std::nullopt;
            }
            std::vector<std::string> values;
            for (const auto& v : entry.second)
                values.push_back(Scalar(v, "loop value"));
            if (!node.columns.empty() && values.size() != node.iterations)
            {
                Fail(entry.second, "loop variables must have lists of the same length");
                return std::nullopt;
            }
            node.iterations = values.size();
            node.columns.emplace_back(name, std::move(values));
        }
        node.body = BuildSteps(step["steps"], depth + 1);
        SumBody(step, node);
        return Add(step, std::move(node));
    }

    std::optional<std::size_t> BuildRepeat(const YAML::Node& step, int depth)
    {
        long long times = 0;
        try
        {
            times = step["repeat"].as<long long>();
        }
        catch (const YAML::Exception&)
        {
            times = -1;
        }
        if (times < 1 || !step["steps"])
        {
            Fail(step, "repeat: needs a positive count and steps:");
            return std::nullopt;
        }
        PlanNode node;
        node.kind = PlanNode::Kind::Repeat;
        node.iterations = static_cast<std::uint64_t>(times);
        node.body = BuildSteps(step["steps"], depth + 1);
        SumBody(step, node);
        return Add(step, std::move(node));
    }

    // Checks a value the way the run will use it; throws CatalogueError.
    std::string CheckValue(const ParameterRule& rule, const std::string& value) const
    {
        auto checked = rule.Check(value);
        if (rule.type.rfind("RF_Path", 0) == 0 && !checked.empty() &&
            !procedure_.paths.count(checked))
        {
            std::vector<std::string> known;
            for (const auto& [name, entry] : procedure_.paths)
                known.push_back(name);
            throw CatalogueError("no RF path named \"" + checked + "\" in paths:" +
                                 (known.empty() ? std::string(" (none listed)")
                                                : " (known: " + JoinList(known) + ")"));
        }
        return checked;
    }

    // A call that names a path of a frequency table and a frequency (MHz)
    // asks for the loss there: outside the table's rows it would fail.
    void CheckPathRange(const PlanNode& call, const std::vector<std::string>& texts)
    {
        const PathEntry* path = nullptr;
        std::string pathName;
        std::optional<double> frequency;
        const PlanValue* frequencyValue = nullptr;
        for (std::size_t i = 0; i < call.parameters.size(); ++i)
        {
            const auto& value = call.parameters[i];
            if (!value.rule)
                continue;
            if (value.rule->type.rfind("RF_Path", 0) == 0)
                if (const auto found = procedure_.paths.find(texts[i]);
                    found != procedure_.paths.end() && found->second.rangeMHz)
                {
                    path = &found->second;
                    pathName = texts[i];
                }
            if (value.id == "Frequency" && value.rule->kind == ParameterRule::Kind::Double)
            {
                frequency = ParseNumber(texts[i]);
                frequencyValue = &value;
            }
        }
        if (!path || !frequency)
            return;
        const auto [low, high] = *path->rangeMHz;
        if (*frequency >= low && *frequency <= high)
            return;
        FailAt(frequencyValue->line, frequencyValue->column,
               call.function + ".Frequency " + FormatNumber(*frequency) + " MHz is outside path " +
                   pathName + " (" + path->file.filename().string() + ": " + FormatNumber(low) +
                   " MHz to " + FormatNumber(high) + " MHz)");
    }

    // An empty RF path is valid for the steps that apply no loss (a harmonics
    // order below 2, for one), so it is only pointed out: every step that
    // applies the output loss fails on it.
    void WarnOfAnEmptyRfPath(const ParameterRule& rule, const std::string& value,
                             const YAML::Mark& where, const std::string& function)
    {
        if (rule.type.rfind("RF_Path", 0) != 0 || !value.empty() || procedure_.paths.count(value))
            return;
        Warn(where,
             function + "." + rule.id + " names no RF path; a step that applies its loss fails");
    }

    std::optional<std::size_t> BuildLabelledCall(const YAML::Node& step)
    {
        for (const auto& entry : step)
        {
            const auto key = entry.first.as<std::string>();
            if (key != "label")
            {
                const YAML::Node label = step["label"];
                return BuildCall(step, key, entry.second, &label);
            }
        }
        return std::nullopt;
    }

    // A label names one call step: letters, digits, _ and -, not digits
    // alone (a limit's step: reads those as a test-step id).
    bool CheckLabel(const YAML::Node& node, const std::string& label, std::uint32_t testStepId)
    {
        std::string problem;
        const bool plain = std::all_of(label.begin(), label.end(),
                                       [](char c) {
                                           return std::isalnum(static_cast<unsigned char>(c)) ||
                                                  c == '_' || c == '-';
                                       });
        if (label.empty())
            problem = "a step label must not be empty";
        else if (label.size() > kMaxNameBytes)
            problem = "step label \"" + label.substr(0, kMaxNameBytes) + "...\" has " +
                      std::to_string(label.size()) + " bytes; at most 63 fit";
        else if (!plain)
            problem = "step label \"" + label + "\" may hold letters, digits, _ and - only";
        else if (IsDigits(label))
            problem = "step label \"" + label +
                      "\" is a number, which a limit's step: reads as a test-step id";
        else if (const auto found = procedure_.labels.find(label);
                 found != procedure_.labels.end() && found->second != testStepId)
            problem = "step label \"" + label + "\" is taken by test step " +
                      std::to_string(found->second);
        if (!problem.empty())
        {
            Fail(node, problem);
            return false;
        }
        procedure_.labels[label] = testStepId;
        return true;
    }

    std::optional<std::size_t> BuildCall(const YAML::Node& step, const std::string& target,
                                         const YAML::Node& params, const YAML::Node* labelNode)
    {
        PlanNode call;
        call.kind = PlanNode::Kind::Call;
        call.steps = 1;
        call.testStepId = ++lastStepId_;
        if (labelNode)
        {
            const auto& label = *labelNode;
            const auto text = label.IsScalar() ? label.Scalar() : std::string();
            if (!label.IsScalar() && !label.IsNull())
                Fail(label, "label must be a single value");
            else if (CheckLabel(label, text, call.testStepId))
                call.label = text;
        }
        const auto* function = FindFunction(step, target, call);
        if (!function)
            return std::nullopt;
        const auto given = GivenValues(step, target, call, *function, params);
        for (const auto& rule : function->parameters)
            if (auto value = PlanParameter(step, rule, given, call))
                call.parameters.push_back(std::move(*value));
        if (!call.fromLoop)
        {
            std::vector<std::string> texts;
            for (const auto& value : call.parameters)
                texts.push_back(value.text);
            CheckPathRange(call, texts);
        }
        return Add(step, std::move(call));
    }

    // Splits "Instance.Function" into the call; the function's rule, or null
    // once the fault is told (nothing for an instance already found broken).
    const FunctionRule* FindFunction(const YAML::Node& step, const std::string& target,
                                     PlanNode& call)
    {
        const auto dot = target.find('.');
        if (dot == std::string::npos)
        {
            Fail(step, "\"" + target + "\" is not Instance.Function");
            return nullptr;
        }
        call.instance = target.substr(0, dot);
        call.function = target.substr(dot + 1);
        if (brokenInstances_.count(call.instance))
            return nullptr;
        const auto block = std::find_if(procedure_.blocks.begin(), procedure_.blocks.end(),
                                        [&](const auto& b) { return b.name == call.instance; });
        if (block == procedure_.blocks.end())
        {
            std::vector<std::string> known;
            for (const auto& b : procedure_.blocks)
                known.push_back(b.name);
            Fail(step, "no block instance named \"" + call.instance + "\"" +
                           Suggest(call.instance, known));
            return nullptr;
        }
        const auto& catalogue = catalogues_(block->type);
        const auto* function = catalogue.Function(call.function);
        if (!function)
        {
            std::vector<std::string> known;
            for (const auto& f : catalogue.Functions())
                known.push_back(f.id);
            Fail(step, "block type " + block->type + " has no function \"" + call.function + "\"" +
                           Suggest(call.function, known));
        }
        return function;
    }

    // A parameter's value as the file or a --set gives it. Positions are kept
    // as marks: assigning a YAML::Node would overwrite the document node it
    // refers to.
    struct Given
    {
        std::string text;
        YAML::Mark where;
        bool inFile = true; // not a --set, whose value takes no loop variables
    };

    // The values the step gives, then the --set overrides over them.
    std::map<std::string, Given> GivenValues(const YAML::Node& step, const std::string& target,
                                             const PlanNode& call, const FunctionRule& function,
                                             const YAML::Node& params)
    {
        std::map<std::string, Given> given;
        if (params && !params.IsNull())
        {
            if (!params.IsMap())
                Fail(params, "the parameters of " + target + " must be a map of id: value");
            else
                for (const auto& entry : params)
                {
                    const auto id = entry.first.as<std::string>();
                    if (!function.Parameter(id))
                    {
                        std::vector<std::string> known;
                        for (const auto& p : function.parameters)
                            known.push_back(p.id);
                        Fail(entry.first,
                             call.function + " has no parameter \"" + id + "\"" +
                                 Suggest(id, known) +
                                 (known.empty() ? "" : " (known: " + JoinList(known) + ")"));
                        continue;
                    }
                    given[id] = {Scalar(entry.second, id), entry.second.Mark()};
                }
        }
        for (const auto& p : function.parameters)
            setPaths_.insert(call.instance + "." + call.function + "." + p.id);
        for (std::size_t i = 0; i < overrides_.size(); ++i)
        {
            const auto& o = overrides_[i];
            if (o.instance == call.instance && o.function == call.function &&
                function.Parameter(o.parameter))
            {
                given[o.parameter] = {o.value, step.Mark(), false};
                usedOverrides_.insert(i);
            }
        }
        return given;
    }

    // One parameter of the call: given, defaulted or told missing; checked
    // now unless a loop variable gives it.
    std::optional<PlanValue> PlanParameter(const YAML::Node& step, const ParameterRule& rule,
                                           const std::map<std::string, Given>& given,
                                           PlanNode& call)
    {
        PlanValue value;
        value.id = rule.id;
        value.rule = &rule;
        YAML::Mark where = step.Mark();
        const auto found = given.find(rule.id);
        if (found != given.end())
        {
            value.text = found->second.text;
            where = found->second.where;
        }
        else if (rule.defaultValue)
            value.text = *rule.defaultValue;
        else if (rule.kind != ParameterRule::Kind::Text)
        {
            Fail(step, call.function + "." + rule.id + " (" + rule.type +
                           ") has no default and must be given");
            return std::nullopt;
        }
        const auto at = At(where);
        value.line = at.line;
        value.column = at.column;
        value.fromLoop = found != given.end() && found->second.inFile && HasVariable(value.text);
        if (value.fromLoop)
            call.fromLoop = true;
        else
            try
            {
                value.text = CheckValue(rule, value.text);
                procedure_.usesSimulator =
                    procedure_.usesSimulator || NamesSimulator(value, value.text);
                WarnOfAnEmptyRfPath(rule, value.text, where, call.function);
            }
            catch (const CatalogueError& e)
            {
                Fail(where, call.function + "." + rule.id + ": " + e.what());
            }
        return value;
    }

    void CountSteps(std::uint64_t repeat)
    {
        std::uint64_t once = 0;
        for (const auto index : procedure_.plan.top)
            once = SaturatingSum(once, procedure_.plan.nodes[index].steps);
        procedure_.plan.stepCount = SaturatingProduct(once, repeat);
        if (procedure_.plan.stepCount > limits_.maxSteps)
        {
            errors_.push_back(file_.string() + ": the plan grows past " +
                              std::to_string(limits_.maxSteps) + " steps with --repeat " +
                              std::to_string(repeat) + " (the limit; --max-steps raises it)");
            stopped_ = true;
        }
    }

    // Values taken from loop variables are checked in every iteration, so a
    // run never meets a value that the check did not see. A repeat changes
    // no variable: its steps are checked once.
    void CheckIterations(const std::vector<std::size_t>& body, const Variables& vars)
    {
        for (const auto index : body)
        {
            if (truncated_)
                return;
            const auto& node = procedure_.plan.nodes[index];
            if (!node.fromLoop)
                continue;
            switch (node.kind)
            {
            case PlanNode::Kind::Call:
            {
                std::vector<std::string> texts;
                texts.reserve(node.parameters.size());
                bool whole = true;
                for (const auto& value : node.parameters)
                {
                    texts.push_back(value.text);
                    if (!value.fromLoop)
                        continue;
                    std::string problem;
                    const auto text = Substitute(value.text, vars, problem);
                    if (!text)
                    {
                        FailAt(value.line, value.column, problem);
                        whole = false;
                        continue;
                    }
                    try
                    {
                        const auto checked = CheckValue(*value.rule, *text);
                        procedure_.usesSimulator =
                            procedure_.usesSimulator || NamesSimulator(value, checked);
                        texts.back() = checked;
                    }
                    catch (const CatalogueError& e)
                    {
                        FailAt(value.line, value.column,
                               node.function + "." + value.id + ": " + e.what());
                        whole = false;
                    }
                }
                if (whole)
                    CheckPathRange(node, texts);
                break;
            }
            case PlanNode::Kind::GeneratorChange:
                for (const auto& value : node.parameters)
                {
                    std::string problem;
                    const auto text = Substitute(value.text, vars, problem);
                    if (!text)
                        FailAt(value.line, value.column, problem);
                    else
                        try
                        {
                            value.rule->Check(*text);
                        }
                        catch (const CatalogueError& e)
                        {
                            FailAt(value.line, value.column,
                                   "generator setting " + value.id + ": " + e.what());
                        }
                }
                break;
            case PlanNode::Kind::Repeat:
                CheckIterations(node.body, vars);
                break;
            case PlanNode::Kind::Loop:
                for (std::size_t i = 0; i < node.iterations; ++i)
                    CheckIterations(node.body, IterationVariables(vars, node, i));
                break;
            }
        }
    }

    void CheckOverridesUsed()
    {
        for (std::size_t i = 0; i < overrides_.size(); ++i)
            if (!usedOverrides_.count(i))
            {
                const auto& o = overrides_[i];
                const auto path = o.instance + "." + o.function + "." + o.parameter;
                errors_.push_back("--set " + path +
                                  ": no step calls that function with such a parameter" +
                                  Suggest(path, {setPaths_.begin(), setPaths_.end()}));
            }
    }

    std::filesystem::path file_;
    const CatalogueProvider& catalogues_;
    const std::vector<Override>& overrides_;
    PlanLimits limits_;
    Procedure procedure_;
    std::map<std::size_t, std::optional<std::size_t>> built_; // by byte offset of the step
    std::set<std::size_t> building_;
    std::set<std::string> brokenInstances_;
    std::uint32_t lastStepId_ = 0;
    std::uint64_t memoryBytes_ = 0;
    bool stopped_ = false;
    std::set<std::size_t> usedOverrides_;
    std::set<std::string> setPaths_; // Instance.Function.Param of every call, for suggestions
    struct Located
    {
        int line;
        int column;
        std::string text;
    };
    std::vector<Located> located_;
    std::vector<std::string> errors_; // faults without a place in the file
    std::vector<Located> warnings_;
    std::set<std::string> told_;
    bool truncated_ = false;
};

PlannedGeneratorChange MakeGeneratorChange(const Plan& plan, const PlanNode& node,
                                           const Variables& vars)
{
    PlannedGeneratorChange change{node.settings, {plan.file, node.line, node.column}};
    for (const auto& value : node.parameters)
    {
        std::string problem;
        const auto text = Substitute(value.text, vars, problem);
        if (!text)
            throw std::logic_error(problem + " (after the check)");
        change.settings[value.id] = value.rule->Check(*text);
    }
    return change;
}

PlannedCall MakeCall(const Plan& plan, const PlanNode& node, const CallContext& context,
                     const Variables& vars)
{
    PlannedCall call;
    call.instance = node.instance;
    call.function = node.function;
    call.label = node.label;
    call.context = context;
    call.context.testStepId = node.testStepId;
    call.position = {plan.file, node.line, node.column};
    call.parameters.reserve(node.parameters.size());
    for (const auto& value : node.parameters)
    {
        if (!value.fromLoop)
        {
            call.parameters.emplace_back(value.id, value.text);
            continue;
        }
        std::string problem;
        const auto text = Substitute(value.text, vars, problem);
        if (!text)
            throw std::logic_error(problem + " (after the check)");
        call.parameters.emplace_back(value.id, value.rule->Check(*text));
    }
    return call;
}

// The context of iteration `i` (from 0) of a loop or repeat.
CallContext IterationContext(const CallContext& context, const PlanNode& node, std::uint64_t i,
                             const Variables& inner)
{
    CallContext iteration = context;
    iteration.loopNumber = static_cast<std::uint32_t>(i + 1);
    if (node.kind == PlanNode::Kind::Loop)
    {
        iteration.loopValues.clear();
        for (const auto& [name, value] : inner)
            iteration.loopValues += (iteration.loopValues.empty() ? "" : ";") + name + "=" + value;
    }
    return iteration;
}

// Runs the plan's iterations one after the other, making each call as it comes.
class PlanWalker
{
public:
    PlanWalker(const Plan& plan, const std::function<bool(const PlannedStep&)>& visit)
        : plan_(plan), visit_(visit)
    {
    }

    bool Walk(const std::vector<std::size_t>& body, const CallContext& context,
              const Variables& vars)
    {
        for (const auto index : body)
        {
            const auto& node = plan_.nodes[index];
            switch (node.kind)
            {
            case PlanNode::Kind::Call:
                if (!visit_(PlannedStep(std::in_place_type<PlannedCall>,
                                        MakeCall(plan_, node, context, vars))))
                    return false;
                break;
            case PlanNode::Kind::GeneratorChange:
                if (!visit_(PlannedStep(std::in_place_type<PlannedGeneratorChange>,
                                        MakeGeneratorChange(plan_, node, vars))))
                    return false;
                break;
            case PlanNode::Kind::Loop:
            case PlanNode::Kind::Repeat:
                for (std::uint64_t i = 0; i < node.iterations; ++i)
                {
                    const auto inner = node.kind == PlanNode::Kind::Loop
                                           ? IterationVariables(vars, node, i)
                                           : vars;
                    if (!Walk(node.body, IterationContext(context, node, i, inner), inner))
                        return false;
                }
                break;
            }
        }
        return true;
    }

private:
    const Plan& plan_;
    const std::function<bool(const PlannedStep&)>& visit_;
};

// Prints the plan as the file writes it, each call made as a run makes it;
// a loop or repeat of more than `fold` iterations shows its first and last
// only, so a plan of any size prints in a few lines.
class PlanPrinter
{
public:
    PlanPrinter(const Plan& plan, const std::function<void(const std::string&)>& line,
                const PlanPrintOptions& options)
        : plan_(plan), line_(line), options_(options)
    {
    }

    void Print()
    {
        line_(plan_.file + ": " + std::to_string(plan_.StepCount()) + " step(s)");
        const bool repeated = plan_.repetitions > 1;
        for (std::uint64_t r = 1; r <= plan_.repetitions && !Stopped(); ++r)
        {
            if (Folded(plan_.repetitions, r - 1))
            {
                if (r == 2)
                    Fold("repetitions", plan_.repetitions, OnceSteps(plan_.top));
                continue;
            }
            if (repeated)
                line_("repetition " + std::to_string(r) + " of " +
                      std::to_string(plan_.repetitions));
            CallContext context;
            context.repetition = static_cast<std::uint32_t>(r);
            Walk(plan_.top, context, {}, repeated ? 1 : 0);
        }
        if (Stopped())
            line_("... the plan goes on past the first " + std::to_string(options_.maxLines) +
                  " lines");
    }

private:
    bool Stopped() const { return lines_ >= options_.maxLines; }
    bool Folded(std::uint64_t iterations, std::uint64_t i) const
    {
        return iterations > options_.fold && i > 0 && i + 1 < iterations;
    }
    std::uint64_t OnceSteps(const std::vector<std::size_t>& body) const
    {
        std::uint64_t steps = 0;
        for (const auto index : body)
            steps = SaturatingSum(steps, plan_.nodes[index].steps);
        return steps;
    }
    void Fold(const char* what, std::uint64_t iterations, std::uint64_t stepsEach, int depth = 0)
    {
        Emit(depth, "... " + std::string(what) + " 2 to " + std::to_string(iterations - 1) +
                        " of " + std::to_string(iterations) + " not shown (" +
                        std::to_string(SaturatingProduct(stepsEach, iterations - 2)) + " step(s))");
    }
    void Emit(int depth, const std::string& text)
    {
        if (Stopped())
            return;
        ++lines_;
        line_(std::string(static_cast<std::size_t>(depth) * 2, ' ') + text);
    }

    void Walk(const std::vector<std::size_t>& body, const CallContext& context,
              const Variables& vars, int depth)
    {
        for (const auto index : body)
        {
            if (Stopped())
                return;
            const auto& node = plan_.nodes[index];
            switch (node.kind)
            {
            case PlanNode::Kind::Call:
            {
                const auto call = MakeCall(plan_, node, context, vars);
                std::string text =
                    StepName(call.Describe(), node.testStepId, node.label, call.context.loopNumber,
                             call.context.repetition, plan_.repetitions > 1);
                std::string parameters;
                for (const auto& [id, value] : call.parameters)
                    parameters += (parameters.empty() ? "" : ", ") + id + "=" + value;
                Emit(depth, text + (parameters.empty() ? "" : ": " + parameters));
                break;
            }
            case PlanNode::Kind::GeneratorChange:
            {
                std::string settings;
                for (const auto& [id, value] : MakeGeneratorChange(plan_, node, vars).settings)
                    settings += (settings.empty() ? "" : ", ") + id + "=" + value;
                Emit(depth, "generator: " + settings);
                break;
            }
            case PlanNode::Kind::Loop:
            case PlanNode::Kind::Repeat:
            {
                const bool loop = node.kind == PlanNode::Kind::Loop;
                for (std::uint64_t i = 0; i < node.iterations && !Stopped(); ++i)
                {
                    if (Folded(node.iterations, i))
                    {
                        if (i == 1)
                            Fold(loop ? "iterations" : "repeats", node.iterations,
                                 OnceSteps(node.body), depth);
                        continue;
                    }
                    const auto inner = loop ? IterationVariables(vars, node, i) : vars;
                    const auto iteration = IterationContext(context, node, i, inner);
                    Emit(depth, std::string(loop ? "loop " : "repeat ") + std::to_string(i + 1) +
                                    " of " + std::to_string(node.iterations) +
                                    (loop ? ": " + iteration.loopValues : ""));
                    Walk(node.body, iteration, inner, depth + 1);
                }
                break;
            }
            }
        }
    }

    const Plan& plan_;
    const std::function<void(const std::string&)>& line_;
    PlanPrintOptions options_;
    std::uint64_t lines_ = 0;
};

} // namespace

std::string SourcePosition::Text() const
{
    if (line == 0)
        return file;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

ProcedureError::ProcedureError(std::vector<std::string> messages)
    : std::runtime_error(JoinLines(messages)), messages_(std::move(messages))
{
}

std::string PlannedCall::Describe() const
{
    std::string text = instance + "." + function;
    if (!context.loopValues.empty())
        text += " (" + context.loopValues + ")";
    return text;
}

Override Override::Parse(const std::string& text)
{
    const auto equals = text.find('=');
    const auto head = text.substr(0, equals);
    const auto first = head.find('.');
    const auto second = first == std::string::npos ? first : head.find('.', first + 1);
    if (equals == std::string::npos || first == std::string::npos || second == std::string::npos ||
        second + 1 >= head.size())
        throw ProcedureError({"--set " + text + ": expected Instance.Function.Param=VALUE"});
    return {head.substr(0, first), head.substr(first + 1, second - first - 1),
            head.substr(second + 1), text.substr(equals + 1)};
}

void Plan::ForEach(const std::function<bool(const PlannedStep&)>& visit) const
{
    PlanWalker walker(*this, visit);
    for (std::uint32_t repetition = 1; repetition <= repetitions; ++repetition)
    {
        CallContext context;
        context.repetition = repetition;
        if (!walker.Walk(top, context, {}))
            return;
    }
}

void PrintPlan(const Plan& plan, const std::function<void(const std::string&)>& line,
               const PlanPrintOptions& options)
{
    PlanPrinter(plan, line, options).Print();
}

std::vector<PlannedStep> Plan::Unroll() const
{
    std::vector<PlannedStep> steps;
    ForEach(
        [&steps](const PlannedStep& step)
        {
            steps.push_back(step);
            return true;
        });
    return steps;
}

bool IsPlainTypeName(std::string_view type)
{
    return !type.empty() && std::all_of(type.begin(), type.end(),
                                        [](char c) {
                                            return (c >= 'a' && c <= 'z') ||
                                                   (c >= 'A' && c <= 'Z') ||
                                                   (c >= '0' && c <= '9') || c == '_';
                                        });
}

Procedure LoadProcedure(const std::filesystem::path& file, const CatalogueProvider& catalogues,
                        const std::vector<Override>& overrides, int repeat,
                        const PlanLimits& limits)
{
    if (repeat < 1)
        throw ProcedureError(
            {"--repeat " + std::to_string(repeat) + ": the step list runs at least once (N >= 1)"});
    return Loader(file, catalogues, overrides, limits).Run(repeat);
}

} // namespace Tollmark::Varnock::Runtime
