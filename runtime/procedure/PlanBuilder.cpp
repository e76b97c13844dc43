// Building a procedure's plan from its steps: calls with every parameter in
// record order, generator changes, loops and repeats, within the plan's
// limits.
#include "runtime/procedure/PlanBuilder.h"

#include "runtime/procedure/NameHints.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Deeper nesting than this is no procedure a person writes.
constexpr int kMaxNesting = 64;

} // namespace

// The overrides are held by reference, so the caller's list must outlive the builder.
PlanBuilder::PlanBuilder(Procedure& procedure, ProcedureSource& source, ValueChecks& checks,
                         SectionReader& sections, const CatalogueProvider& catalogues,
                         const std::vector<Override>& overrides, const PlanLimits& limits)
    : procedure_(procedure), source_(source), checks_(checks), sections_(sections),
      catalogues_(catalogues), overrides_(overrides), limits_(limits)
{
}

// Must run before CountSteps and CheckOverridesUsed, which work on the nodes and calls it leaves
// behind. Faults are told to the source and building goes on where it can, so one load can report
// several.
void PlanBuilder::Build(const YAML::Node& root)
{
    const auto steps = root["steps"];
    // A missing key has no place of its own, so the fault is put at the root.
    if (!steps || !steps.IsSequence())
        source_.Fail(steps ? steps : root, "steps: must be a list of steps");
    else
        procedure_.plan.top = BuildSteps(steps, 0);
}

// The plan grows node by node; past a limit nothing more is built.
void PlanBuilder::Charge(const YAML::Node& step, std::uint64_t bytes)
{
    // The total covers the whole plan, not one step. The stopped_ flag makes the fault appear once
    // and makes BuildStep refuse further steps.
    memoryBytes_ += bytes;
    if (memoryBytes_ > limits_.maxMemoryBytes && !stopped_)
    {
        // The shift turns bytes into MiB: 268435456 becomes 256.
        source_.Fail(step, "the plan needs more than " +
                               std::to_string(limits_.maxMemoryBytes >> 20) +
                               " MiB (the limit; --max-plan-memory raises it)");
        stopped_ = true;
    }
}

void PlanBuilder::LimitSteps(const YAML::Node& step, std::uint64_t steps)
{
    // Shares stopped_ with the memory limit, so whichever limit is passed first is the only one
    // told.
    if (steps > limits_.maxSteps && !stopped_)
    {
        source_.Fail(step, "the plan grows past " + std::to_string(limits_.maxSteps) +
                               " steps (the limit; --max-steps raises it)");
        stopped_ = true;
    }
}

// Stores a finished node and returns its index. Indices are used because the node list may move in
// memory as it grows. Loops and repeats are added after their bodies, so a body refers only to
// lower indices.
std::size_t PlanBuilder::Add(const YAML::Node& step, PlanNode node)
{
    // An estimate of what the node holds, built from the sizes of its structures and texts, not a
    // measurement.
    std::uint64_t bytes = sizeof(PlanNode) + node.instance.size() + node.function.size() +
                          node.body.size() * sizeof(std::size_t);
    for (const auto& value : node.parameters)
        bytes += sizeof(PlanValue) + value.id.size() + value.text.size();
    // Adds a flat 64 bytes for each map entry on top of its texts.
    for (const auto& [id, value] : node.settings)
        bytes += 64 + id.size() + value.size();
    for (const auto& [name, values] : node.columns)
        for (const auto& value : values)
            bytes += sizeof(std::string) + name.size() + value.size();
    // The node is stored even when this passes the limit, so the index returned is valid in either
    // case.
    Charge(step, bytes);
    const auto at = source_.At(step.Mark());
    node.line = at.line;
    node.column = at.column;
    procedure_.plan.nodes.push_back(std::move(node));
    return procedure_.plan.nodes.size() - 1;
}

// Needs the body's nodes to be in the plan already, with their own counts set. A body of one call
// and a repeat of 3 over two calls has 1 + 6 = 7 steps, and 10 iterations make it 70.
void PlanBuilder::SumBody(const YAML::Node& step, PlanNode& node)
{
    std::uint64_t once = 0;
    for (const auto index : node.body)
    {
        const auto& child = procedure_.plan.nodes[index];
        once = SaturatingSum(once, child.steps);
        // Carried upwards, so a loop or repeat is marked when something at any depth inside it
        // takes a loop variable.
        node.fromLoop = node.fromLoop || child.fromLoop;
    }
    // Saturating matters here: a product that wrapped round could come out small and pass the
    // limit.
    node.steps = SaturatingProduct(once, node.iterations);
    LimitSteps(step, node.steps);
}

// A step that fails is left out and its neighbours are still built, so their faults are told as
// well.
std::vector<std::size_t> PlanBuilder::BuildSteps(const YAML::Node& steps, int depth)
{
    std::vector<std::size_t> body;
    if (!steps.IsSequence())
    {
        source_.Fail(steps, "steps: must be a list");
        return body;
    }
    for (const auto& step : steps)
        if (const auto index = BuildStep(step, depth))
            body.push_back(*index);
    return body;
}

// A step the file reaches again through an alias is the node built the
// first time; reaching a step from inside itself is a cycle.
std::optional<std::size_t> PlanBuilder::BuildStep(const YAML::Node& step, int depth)
{
    if (stopped_)
        return std::nullopt;
    // The position in the file identifies a step, since an alias leads to the same node as its
    // anchor and so to the same mark.
    const auto key = step.Mark().pos;
    // Failed steps are remembered too, as an empty index, so their faults are not told again. A
    // shared node is charged to memory once, but its steps count in each body that lists it.
    if (const auto found = built_.find(key); found != built_.end())
        return found->second;
    // Tested before the depth, so a cycle gets its own message and not the one about nesting.
    if (building_.count(key))
    {
        source_.Fail(step, "this step contains itself (an alias inside its own anchor)");
        return std::nullopt;
    }
    // The top steps have depth 0, so depth 64 is still accepted and 65 is refused.
    if (depth > kMaxNesting)
    {
        source_.Fail(step, "steps nest deeper than " + std::to_string(kMaxNesting) + " levels");
        return std::nullopt;
    }
    // Marks the step as open while its body is built. The branches below set index and do not
    // return, so the mark is always taken off again at the end.
    building_.insert(key);
    std::optional<std::size_t> index;
    // Has to come first: the loop and repeat branches do not look at a label, so it would be
    // dropped without a word.
    if (step.IsMap() && step["label"] && (step["loop"] || step["repeat"] || step["generator"]))
        source_.Fail(step["label"], "label: names a call step (Instance.Function beside it), "
                                    "not a loop, repeat or generator change");
    else if (step.IsScalar())
        index = BuildCall(step, step.Scalar(), YAML::Node(), nullptr);
    else if (step.IsMap() && step["loop"])
        index = BuildLoop(step, depth);
    else if (step.IsMap() && step["repeat"])
        index = BuildRepeat(step, depth);
    else if (step.IsMap() && step["generator"] && step.size() == 1)
    {
        // A generator change counts as one step. Settings that wait for loop variables come back
        // in its parameters, and their presence is what marks the node as depending on a loop.
        PlanNode change;
        change.kind = PlanNode::Kind::GeneratorChange;
        change.settings = sections_.ReadGenerator(step["generator"], &change.parameters);
        change.fromLoop = !change.parameters.empty();
        change.steps = 1;
        index = Add(step, std::move(change));
    }
    else if (step.IsMap() && step.size() == 1)
        index =
            BuildCall(step, step.begin()->first.as<std::string>(), step.begin()->second, nullptr);
    else if (step.IsMap() && step.size() == 2 && step["label"])
        index = BuildLabelledCall(step);
    else if (step.IsMap() && step["label"])
        source_.Fail(step, "a labelled step is Instance.Function (with parameters) and label: "
                           "beside it, nothing else");
    else
        source_.Fail(step, "a step is Instance.Function (with parameters), loop:, repeat: or "
                           "generator:");
    building_.erase(key);
    built_[key] = index;
    return index;
}

// The variables advance together and are not combined: A: [1, 2] with B: [x, y] gives two
// iterations, 1 with x and 2 with y, not four.
std::optional<std::size_t> PlanBuilder::BuildLoop(const YAML::Node& step, int depth)
{
    const auto& loop = step["loop"];
    if (!loop.IsMap() || loop.size() == 0 || !step["steps"])
    {
        source_.Fail(step, "loop: maps each variable to its list of values, and needs steps:");
        return std::nullopt;
    }
    PlanNode node;
    node.kind = PlanNode::Kind::Loop;
    for (const auto& entry : loop)
    {
        const auto name = entry.first.as<std::string>();
        if (!entry.second.IsSequence() || entry.second.size() == 0)
        {
            source_.Fail(entry.second,
                         "loop variable " + name + " needs a non-empty list of values");
            return std::nullopt;
        }
        std::vector<std::string> values;
        for (const auto& v : entry.second)
            values.push_back(source_.Scalar(v, "loop value"));
        // The first list sets the number of iterations and later ones must match it.
        // IterationVariables relies on this when it takes the same index from each column.
        if (!node.columns.empty() && values.size() != node.iterations)
        {
            source_.Fail(entry.second, "loop variables must have lists of the same length");
            return std::nullopt;
        }
        node.iterations = values.size();
        node.columns.emplace_back(name, std::move(values));
    }
    // The body is built first because SumBody reads the steps of its nodes.
    node.body = BuildSteps(step["steps"], depth + 1);
    SumBody(step, node);
    return Add(step, std::move(node));
}

// Takes any count from 1 up; the step limit in SumBody is what bounds it from above.
std::optional<std::size_t> PlanBuilder::BuildRepeat(const YAML::Node& step, int depth)
{
    long long times = 0;
    try
    {
        times = step["repeat"].as<long long>();
    }
    catch (const YAML::Exception&)
    {
        // Text that is not a whole number becomes a refused count, so it shares the fault below
        // with zero and negative counts.
        times = -1;
    }
    if (times < 1 || !step["steps"])
    {
        source_.Fail(step, "repeat: needs a positive count and steps:");
        return std::nullopt;
    }
    PlanNode node;
    node.kind = PlanNode::Kind::Repeat;
    // The count is at least 1 here, so the change to an unsigned type keeps its value.
    node.iterations = static_cast<std::uint64_t>(times);
    node.body = BuildSteps(step["steps"], depth + 1);
    SumBody(step, node);
    return Add(step, std::move(node));
}

// The caller has made sure that the map has two entries and a label, so the other key is the
// call's target, whichever comes first.
std::optional<std::size_t> PlanBuilder::BuildLabelledCall(const YAML::Node& step)
{
    for (const auto& entry : step)
    {
        const auto key = entry.first.as<std::string>();
        if (key != "label")
        {
            // A named node is needed because BuildCall takes a pointer, where null means that the
            // step has no label.
            const YAML::Node label = step["label"];
            return BuildCall(step, key, entry.second, &label);
        }
    }
    return std::nullopt;
}

// Turns one step into a call node. An unknown target ends it without a node, while a bad label or
// parameter is told and the rest of the call is still checked.
std::optional<std::size_t> PlanBuilder::BuildCall(const YAML::Node& step, const std::string& target,
                                                  const YAML::Node& params,
                                                  const YAML::Node* labelNode)
{
    PlanNode call;
    call.kind = PlanNode::Kind::Call;
    call.steps = 1;
    // Taken before the checks, so a call that fails still uses up its id and later calls keep
    // theirs.
    call.testStepId = ++lastStepId_;
    if (labelNode)
    {
        const auto& label = *labelNode;
        const auto text = label.IsScalar() ? label.Scalar() : std::string();
        // A label left empty in the file is null, not a scalar; it goes to CheckLabel as empty
        // text.
        if (!label.IsScalar() && !label.IsNull())
            source_.Fail(label, "label must be a single value");
        else if (checks_.CheckLabel(label, text, call.testStepId))
            call.label = text;
    }
    const auto* function = FindFunction(step, target, call);
    if (!function)
        return std::nullopt;
    // Relies on FindFunction having filled in the instance and function, by which the overrides
    // are matched.
    const auto given = GivenValues(step, target, call, *function, params);
    // Goes by the function's rules and not by what the step gives, so parameters end up in the
    // rules' order however the file lists them.
    for (const auto& rule : function->parameters)
        if (auto value = PlanParameter(step, rule, given, call))
            call.parameters.push_back(std::move(*value));
    // This check looks at the values together, which is possible only when none of them waits for
    // a loop variable.
    if (!call.fromLoop)
    {
        std::vector<std::string> texts;
        for (const auto& value : call.parameters)
            texts.push_back(value.text);
        checks_.CheckPathRange(call, texts);
    }
    return Add(step, std::move(call));
}

// Splits "Instance.Function" into the call; the function's rule, or null
// once the fault is told (nothing for an instance already found broken).
const FunctionRule* PlanBuilder::FindFunction(const YAML::Node& step, const std::string& target,
                                              PlanNode& call)
{
    // Only the first dot separates, so "A.B.C" means function B.C of instance A.
    const auto dot = target.find('.');
    if (dot == std::string::npos)
    {
        source_.Fail(step, "\"" + target + "\" is not Instance.Function");
        return nullptr;
    }
    call.instance = target.substr(0, dot);
    call.function = target.substr(dot + 1);
    if (sections_.IsBroken(call.instance))
        return nullptr;
    // Instances are matched by exact name; Suggest then helps with a wrong letter or case.
    const auto block = std::find_if(procedure_.blocks.begin(), procedure_.blocks.end(),
                                    [&](const auto& b) { return b.name == call.instance; });
    if (block == procedure_.blocks.end())
    {
        std::vector<std::string> known;
        for (const auto& b : procedure_.blocks)
            known.push_back(b.name);
        source_.Fail(step, "no block instance named \"" + call.instance + "\"" +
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
        source_.Fail(step, "block type " + block->type + " has no function \"" + call.function +
                               "\"" + Suggest(call.function, known));
    }
    // Still null after an unknown function, which tells BuildCall to give up on the step.
    return function;
}

// The values the step gives, then the --set overrides over them.
std::map<std::string, PlanBuilder::Given>
PlanBuilder::GivenValues(const YAML::Node& step, const std::string& target, const PlanNode& call,
                         const FunctionRule& function, const YAML::Node& params)
{
    // Keyed by parameter id, so a later entry for the same id replaces the earlier one.
    std::map<std::string, Given> given;
    if (params && !params.IsNull())
    {
        if (!params.IsMap())
            source_.Fail(params, "the parameters of " + target + " must be a map of id: value");
        else
            for (const auto& entry : params)
            {
                const auto id = entry.first.as<std::string>();
                if (!function.Parameter(id))
                {
                    std::vector<std::string> known;
                    for (const auto& p : function.parameters)
                        known.push_back(p.id);
                    source_.Fail(entry.first,
                                 call.function + " has no parameter \"" + id + "\"" +
                                     Suggest(id, known) +
                                     (known.empty() ? "" : " (known: " + JoinList(known) + ")"));
                    // Only the unknown entry is skipped; the others are still read and checked.
                    continue;
                }
                given[id] = {source_.Scalar(entry.second, id), entry.second.Mark()};
            }
    }
    // Applied last so that they win over the file, and in command-line order, so the later of two
    // for one parameter counts. They have no place in the file and take the step's; the false
    // marks them as not from the file.
    for (const auto* o : overrides_.ForCall(call.instance, call.function, function))
        given[o->parameter] = {o->value, step.Mark(), false};
    return given;
}

// One parameter of the call: given, defaulted or told missing; checked
// now unless a loop variable gives it.
std::optional<PlanValue> PlanBuilder::PlanParameter(const YAML::Node& step,
                                                    const ParameterRule& rule,
                                                    const std::map<std::string, Given>& given,
                                                    PlanNode& call)
{
    // Looks for a value in the order given, default, empty text.
    PlanValue value;
    value.id = rule.id;
    // The plan keeps this pointer and MakeCall uses it while the plan runs, so the catalogue's
    // rules must outlive the plan.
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
        // Only a Text parameter may lack both a value and a default; its text then stays empty.
        source_.Fail(step, call.function + "." + rule.id + " (" + rule.type +
                               ") has no default and must be given");
        return std::nullopt;
    }
    const auto at = source_.At(where);
    value.line = at.line;
    value.column = at.column;
    // Only text written in the step can refer to a loop variable. A ${ in a default or an override
    // is taken as plain text and checked at once.
    value.fromLoop = found != given.end() && found->second.inFile && HasVariable(value.text);
    if (value.fromLoop)
        call.fromLoop = true;
    else
        checks_.CheckPlanned(value, where, call.function);
    return value;
}

// Runs after Build and covers what SumBody cannot see: the sum of the top steps and the
// repetitions of the whole plan. With 500 steps and a repeat of 3 the count is 1500.
void PlanBuilder::CountSteps(std::uint64_t repeat)
{
    std::uint64_t once = 0;
    for (const auto index : procedure_.plan.top)
        once = SaturatingSum(once, procedure_.plan.nodes[index].steps);
    procedure_.plan.stepCount = SaturatingProduct(once, repeat);
    if (procedure_.plan.stepCount > limits_.maxSteps)
    {
        // The total belongs to no single step, so the fault names the file without a line.
        source_.FailUnplaced(source_.File().string() + ": the plan grows past " +
                             std::to_string(limits_.maxSteps) + " steps with --repeat " +
                             std::to_string(repeat) + " (the limit; --max-steps raises it)");
        stopped_ = true;
    }
}

// Meaningful only after Build, since an override counts as used once a call has asked for it.
void PlanBuilder::CheckOverridesUsed()
{
    for (auto& message : overrides_.Unused())
        source_.FailUnplaced(std::move(message));
}

} // namespace Tollmark::Varnock::Runtime
