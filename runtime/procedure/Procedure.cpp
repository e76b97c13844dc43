#include "runtime/procedure/Procedure.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace Varnock::Runtime
{
namespace
{

// The instance record's name fields hold 64 bytes with the terminator.
constexpr std::size_t kMaxNameBytes = 63;

std::string JoinLines(const std::vector<std::string>& messages)
{
    std::string text;
    for (const auto& m : messages)
        text += (text.empty() ? "" : "\n") + m;
    return text;
}

class Loader
{
public:
    Loader(std::filesystem::path file, const CatalogueProvider& catalogues,
           const std::vector<Override>& overrides)
        : file_(std::move(file)), catalogues_(catalogues), overrides_(overrides)
    {
    }

    Procedure Run(int repeat)
    {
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
        try
        {
            if (!root.IsMap())
                Fail(root, "a procedure is a map with blocks: and steps:");
            else
                ReadTop(root);
            if (errors_.empty())
                for (int repetition = 1; repetition <= repeat; ++repetition)
                {
                    CallContext context;
                    context.repetition = static_cast<std::uint32_t>(repetition);
                    PlanSteps(stepsNode_, context, {});
                }
        }
        catch (const YAML::Exception& e)
        {
            // A shape the reader did not expect (a list where a map belongs, say).
            Fail(e.mark, e.msg);
        }
        CheckOverridesUsed();
        if (!errors_.empty())
            throw ProcedureError(errors_);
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
        // Loops and repeats check their steps once per iteration; a fault is told once.
        auto text = At(mark).Text() + ": " + message;
        if (std::find(errors_.begin(), errors_.end(), text) == errors_.end())
            errors_.push_back(std::move(text));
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
        static const std::set<std::string> known = {"procedure", "blocks",    "generator",
                                                    "paths",     "simulator", "steps"};
        for (const auto& entry : root)
        {
            const auto key = entry.first.as<std::string>();
            if (!known.count(key))
                Fail(entry.first, "unknown section \"" + key +
                                      "\" (known: procedure, blocks, generator, paths, "
                                      "simulator, steps)");
        }
        if (root["procedure"])
            procedure_.name = Scalar(root["procedure"], "procedure");
        ReadBlocks(root["blocks"], root);
        if (root["generator"])
            procedure_.generator = ReadGenerator(root["generator"]);
        if (root["paths"])
            ReadPaths(root["paths"]);
        if (root["simulator"])
            ReadSimulator(root["simulator"]);
        stepsNode_ = root["steps"];
        if (!stepsNode_ || !stepsNode_.IsSequence())
            Fail(stepsNode_ ? stepsNode_ : root, "steps: must be a list of steps");
        else
            NumberCallSteps(stepsNode_);
    }

    void CheckName(const YAML::Node& node, const std::string& what, const std::string& value)
    {
        if (value.empty())
            Fail(node, what + " must not be empty");
        else if (value.size() > kMaxNameBytes)
            Fail(node, what + " \"" + value + "\" has " + std::to_string(value.size()) +
                           " bytes; at most 63 fit");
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
            CheckName(node["name"], "block name", block.name);
            if (node["type"])
                block.type = Scalar(node["type"], "type");
            CheckName(node["type"] ? node["type"] : node, "block type", block.type);
            // A label left out is the name, whose faults are reported already.
            block.label = block.name;
            if (node["label"])
            {
                block.label = Scalar(node["label"], "label");
                CheckName(node["label"], "label", block.label);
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
            try
            {
                catalogues_(block.type);
            }
            catch (const std::exception& e)
            {
                Fail(node["type"] ? node["type"] : node,
                     "block type " + block.type + ": " + e.what());
                continue;
            }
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

    GeneratorSettings ReadGenerator(const YAML::Node& node)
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
                std::string known;
                for (const auto& reply : rule->replies)
                    known += (known.empty() ? "" : ", ") + reply.id;
                Fail(entry.first,
                     "unknown generator setting \"" + key + "\" (known: " + known + ")");
                continue;
            }
            try
            {
                settings[key] = field->Check(Scalar(entry.second, key));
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
            }
            else if (settings.IsMap() && settings["touchstone"])
            {
                path.kind = PathEntry::Kind::Touchstone;
                path.file = existingFile(settings["touchstone"]);
                if (settings["parameter"])
                    path.parameter = Scalar(settings["parameter"], "parameter");
            }
            else
            {
                Fail(settings, "path " + name + " needs loss:, table: or touchstone:");
                continue;
            }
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

    // Test-step ids follow the call steps' order in the file, so every
    // iteration of a loop carries the same id.
    void NumberCallSteps(const YAML::Node& steps)
    {
        for (const auto& step : steps)
        {
            if (step.IsMap() && step["steps"])
                NumberCallSteps(step["steps"]);
            else if (step.IsScalar() || (step.IsMap() && step.size() == 1 && !step["generator"]))
                stepIds_[step.Mark().pos] = ++lastStepId_;
        }
    }

    using Variables = std::vector<std::pair<std::string, std::string>>;

    void PlanSteps(const YAML::Node& steps, const CallContext& context, const Variables& vars)
    {
        if (!steps.IsSequence())
        {
            Fail(steps, "steps: must be a list");
            return;
        }
        for (const auto& step : steps)
        {
            if (step.IsScalar())
                PlanCall(step, step.Scalar(), YAML::Node(), context, vars);
            else if (step.IsMap() && step["loop"])
                PlanLoop(step, context, vars);
            else if (step.IsMap() && step["repeat"])
                PlanRepeat(step, context, vars);
            else if (step.IsMap() && step["generator"] && step.size() == 1)
            {
                PlannedGeneratorChange change;
                change.settings = ReadGenerator(step["generator"]);
                change.position = At(step.Mark());
                procedure_.steps.emplace_back(std::in_place_type<PlannedGeneratorChange>,
                                              std::move(change));
            }
            else if (step.IsMap() && step.size() == 1)
                PlanCall(step, step.begin()->first.as<std::string>(), step.begin()->second, context,
                         vars);
            else
                Fail(step, "a step is Instance.Function (with parameters), loop:, repeat: or "
                           "generator:");
        }
    }

    void PlanLoop(const YAML::Node& step, const CallContext& context, const Variables& outer)
    {
        const auto& loop = step["loop"];
        if (!loop.IsMap() || loop.size() == 0 || !step["steps"])
        {
            Fail(step, "loop: maps each variable to its list of values, and needs steps:");
            return;
        }
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        std::size_t count = 0;
        for (const auto& entry : loop)
        {
            const auto name = entry.first.as<std::string>();
            if (!entry.second.IsSequence() || entry.second.size() == 0)
            {
                Fail(entry.second, "loop variable " + name + " needs a non-empty list of values");
                return;
            }
            std::vector<std::string> values;
            for (const auto& v : entry.second)
                values.push_back(Scalar(v, "loop value"));
            if (!columns.empty() && values.size() != count)
            {
                Fail(entry.second, "loop variables must have lists of the same length");
                return;
            }
            count = values.size();
            columns.emplace_back(name, std::move(values));
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            auto vars = outer;
            CallContext inner = context;
            inner.loopNumber = static_cast<std::uint32_t>(i + 1);
            for (const auto& [name, values] : columns)
            {
                std::erase_if(vars, [&](const auto& v) { return v.first == name; });
                vars.emplace_back(name, values[i]);
            }
            inner.loopValues.clear();
            for (const auto& [name, value] : vars)
                inner.loopValues += (inner.loopValues.empty() ? "" : ";") + name + "=" + value;
            PlanSteps(step["steps"], inner, vars);
        }
    }

    void PlanRepeat(const YAML::Node& step, const CallContext& context, const Variables& vars)
    {
        int times = 0;
        try
        {
            times = step["repeat"].as<int>();
        }
        catch (const YAML::Exception&)
        {
            times = -1;
        }
        if (times < 1 || !step["steps"])
        {
            Fail(step, "repeat: needs a positive count and steps:");
            return;
        }
        for (int i = 1; i <= times; ++i)
        {
            CallContext inner = context;
            inner.loopNumber = static_cast<std::uint32_t>(i);
            PlanSteps(step["steps"], inner, vars);
        }
    }

    std::optional<std::string> Substitute(const YAML::Node& node, const std::string& text,
                                          const Variables& vars)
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
                Fail(node, "unclosed ${ in \"" + text + "\"");
                return std::nullopt;
            }
            const auto name = text.substr(start + 2, end - start - 2);
            const auto found = std::find_if(vars.begin(), vars.end(),
                                            [&](const auto& v) { return v.first == name; });
            if (found == vars.end())
            {
                Fail(node, "no loop variable named " + name + " here");
                return std::nullopt;
            }
            out += text.substr(pos, start - pos) + found->second;
            pos = end + 1;
        }
        return out + text.substr(pos);
    }

    void PlanCall(const YAML::Node& step, const std::string& target, const YAML::Node& params,
                  const CallContext& context, const Variables& vars)
    {
        const auto dot = target.find('.');
        if (dot == std::string::npos)
        {
            Fail(step, "\"" + target + "\" is not Instance.Function");
            return;
        }
        PlannedCall call;
        call.instance = target.substr(0, dot);
        call.function = target.substr(dot + 1);
        call.position = At(step.Mark());
        call.context = context;
        call.context.testStepId = stepIds_[step.Mark().pos];
        const auto block = std::find_if(procedure_.blocks.begin(), procedure_.blocks.end(),
                                        [&](const auto& b) { return b.name == call.instance; });
        if (block == procedure_.blocks.end())
        {
            Fail(step, "no block instance named \"" + call.instance + "\"");
            return;
        }
        const auto* function = catalogues_(block->type).Function(call.function);
        if (!function)
        {
            Fail(step, "block type " + block->type + " has no function \"" + call.function + "\"");
            return;
        }
        // Positions are kept as marks: assigning a YAML::Node would overwrite the
        // document node it refers to.
        std::map<std::string, std::pair<std::string, YAML::Mark>> given;
        std::set<std::string> failed; // reported already
        if (params && !params.IsNull())
        {
            if (!params.IsMap())
                Fail(params, "the parameters of " + target + " must be a map of id: value");
            else
                for (const auto& entry : params)
                {
                    const auto id = entry.first.as<std::string>();
                    if (!function->Parameter(id))
                    {
                        std::string known;
                        for (const auto& p : function->parameters)
                            known += (known.empty() ? "" : ", ") + p.id;
                        Fail(entry.first, call.function + " has no parameter \"" + id + "\"" +
                                              (known.empty() ? "" : " (known: " + known + ")"));
                        continue;
                    }
                    const auto value = Substitute(entry.second, Scalar(entry.second, id), vars);
                    if (!value)
                    {
                        failed.insert(id);
                        continue;
                    }
                    given[id] = {*value, entry.second.Mark()};
                }
        }
        for (std::size_t i = 0; i < overrides_.size(); ++i)
        {
            const auto& o = overrides_[i];
            if (o.instance == call.instance && o.function == call.function &&
                function->Parameter(o.parameter))
            {
                given[o.parameter] = {o.value, step.Mark()};
                usedOverrides_.insert(i);
            }
        }
        for (const auto& rule : function->parameters)
        {
            if (failed.count(rule.id))
                continue;
            const auto found = given.find(rule.id);
            std::string value;
            YAML::Mark where = step.Mark();
            if (found != given.end())
            {
                value = found->second.first;
                where = found->second.second;
            }
            else if (rule.defaultValue)
                value = *rule.defaultValue;
            else if (rule.kind == ParameterRule::Kind::Text)
                value.clear();
            else
            {
                Fail(step, call.function + "." + rule.id + " (" + rule.type +
                               ") has no default and must be given");
                continue;
            }
            try
            {
                call.parameters.emplace_back(rule.id, rule.Check(value));
            }
            catch (const CatalogueError& e)
            {
                Fail(where, call.function + "." + rule.id + ": " + e.what());
            }
        }
        procedure_.steps.emplace_back(std::in_place_type<PlannedCall>, std::move(call));
    }

    void CheckOverridesUsed()
    {
        for (std::size_t i = 0; i < overrides_.size(); ++i)
            if (!usedOverrides_.count(i))
            {
                const auto& o = overrides_[i];
                errors_.push_back("--set " + o.instance + "." + o.function + "." + o.parameter +
                                  ": no step calls that function with such a parameter");
            }
    }

    std::filesystem::path file_;
    const CatalogueProvider& catalogues_;
    const std::vector<Override>& overrides_;
    Procedure procedure_;
    YAML::Node stepsNode_;
    std::map<std::size_t, std::uint32_t> stepIds_; // by byte offset of the step in the file
    std::uint32_t lastStepId_ = 0;
    std::set<std::size_t> usedOverrides_;
    std::vector<std::string> errors_;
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

Procedure LoadProcedure(const std::filesystem::path& file, const CatalogueProvider& catalogues,
                        const std::vector<Override>& overrides, int repeat)
{
    if (repeat < 1)
        throw ProcedureError({"--repeat must be at least 1"});
    return Loader(file, catalogues, overrides).Run(repeat);
}

} // namespace Varnock::Runtime
