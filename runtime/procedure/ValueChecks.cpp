// The value checks of a procedure: names, labels, types, parameter values
// against their rules and paths, and every loop iteration's values.
#include "runtime/procedure/ValueChecks.h"

#include "runtime/procedure/NameHints.h"

#include <algorithm>
#include <cctype>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// The instance record's name fields hold 64 bytes with the terminator.
constexpr std::size_t kMaxNameBytes = 63;

// Checks names, labels and parameter values, and tells faults at their place in the file. A value
// fixed in the plan goes through CheckPlanned once, while values that depend on loop variables are
// checked by CheckIterations, which walks the plan and substitutes the variables of each
// iteration. Both ways use CheckValue, which joins the rule's own check with the lookup of RF
// paths. The paths must therefore be in the procedure before any value is checked.
bool IsRfPath(const ParameterRule& rule)
{
    // A search from position 0 can match only at the start, so any type that begins with RF_Path
    // counts, whatever follows.
    return rule.type.rfind("RF_Path", 0) == 0;
}

} // namespace

// Both references are kept, so the procedure and the source must outlive the checks.
ValueChecks::ValueChecks(Procedure& procedure, ProcedureSource& source)
    : procedure_(procedure), source_(source)
{
}

// Names reach the host's command line and every log line: no control
// characters, nothing an option parser takes for an option.
bool ValueChecks::CheckName(const YAML::Node& node, const std::string& what,
                            const std::string& value, bool instanceName)
{
    // The tests form one chain, so a name gets at most one fault, and the test for empty comes
    // first because front() needs a character. Length is counted in bytes: a name of 64 bytes is
    // refused, and a letter outside ASCII takes more than one in UTF-8.
    std::string problem;
    if (value.empty())
        problem = what + " must not be empty";
    else if (value.size() > kMaxNameBytes)
        problem = what + " \"" + value + "\" has " + std::to_string(value.size()) +
                  " bytes; at most 63 fit";
    else if (std::any_of(value.begin(), value.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        problem = what + " must not hold control characters (NUL, line feed, tab, ...)";
    else if (value.front() == '-')
        problem = what + " \"" + value + "\" must not begin with -";
    else if (instanceName && value.find('.') != std::string::npos)
        problem =
            what + " \"" + value + "\" must not hold a dot (steps name it as Instance.Function)";
    if (!problem.empty())
        source_.Fail(node, problem);
    return problem.empty();
}

bool ValueChecks::CheckTypeName(const YAML::Node& node, const std::string& type)
{
    // The plain-name test comes first, so the length message can show the type without quotes.
    if (!IsPlainTypeName(type))
    {
        source_.Fail(node, "block type \"" + type +
                               "\" is not a plain name (letters, digits and _ only)");
        return false;
    }
    if (type.size() > kMaxNameBytes)
    {
        source_.Fail(node, "block type " + type + " has " + std::to_string(type.size()) +
                               " bytes; at most 63 fit");
        return false;
    }
    return true;
}

// A label names one call step: letters, digits, _ and -, not digits alone
// (a limit's step: reads those as a test-step id).
bool ValueChecks::CheckLabel(const YAML::Node& node, const std::string& label,
                             std::uint32_t testStepId)
{
    std::string problem;
    // isalnum is undefined for negative values, hence the cast to unsigned char. all_of is true
    // for an empty label, so the chain below tests for empty separately.
    const bool plain = std::all_of(
        label.begin(), label.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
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
        problem =
            "step label \"" + label + "\" is taken by test step " + std::to_string(found->second);
    if (!problem.empty())
    {
        source_.Fail(node, problem);
        return false;
    }
    // Registers the label for later calls. The same label with the same test step is accepted
    // again: if "tune" belongs to step 3, checking it for step 3 passes and for step 7 fails. A
    // refused label is not registered.
    procedure_.labels[label] = testStepId;
    return true;
}

std::string ValueChecks::CheckValue(const ParameterRule& rule, const std::string& value) const
{
    auto checked = rule.Check(value);
    // The lookup uses the text returned by the rule's check, not the raw one. An empty path passes
    // here; CheckPlanned points it out with a warning.
    if (IsRfPath(rule) && !checked.empty() && !procedure_.paths.count(checked))
    {
        std::vector<std::string> known;
        for (const auto& [name, entry] : procedure_.paths)
            known.push_back(name);
        // Thrown rather than told, because this method does not know the place in the file:
        // CheckPlanned adds its mark, CheckCallIteration the stored line and column.
        throw CatalogueError(
            "no RF path named \"" + checked + "\" in paths:" +
            (known.empty() ? std::string(" (none listed)") : " (known: " + JoinList(known) + ")"));
    }
    return checked;
}

void ValueChecks::CheckPlanned(PlanValue& value, const YAML::Mark& where,
                               const std::string& function)
{
    try
    {
        // The checked text replaces the one in the plan. If the check throws, the old text stays,
        // and the simulator note and the warning are skipped.
        value.text = CheckValue(*value.rule, value.text);
        NoteSimulator(value, value.text);
        WarnOfAnEmptyRfPath(*value.rule, value.text, where, function);
    }
    catch (const CatalogueError& e)
    {
        source_.Fail(where, function + "." + value.rule->id + ": " + e.what());
    }
}

void ValueChecks::CheckPathRange(const PlanNode& call, const std::vector<std::string>& texts)
{
    const PathEntry* path = nullptr;
    std::string pathName;
    std::optional<double> frequency;
    const PlanValue* frequencyValue = nullptr;
    // texts runs parallel to call.parameters and must hold an entry for each, with the variables
    // already substituted.
    for (std::size_t i = 0; i < call.parameters.size(); ++i)
    {
        const auto& value = call.parameters[i];
        if (!value.rule)
            continue;
        // Only a path with a known range is of interest; an unknown name or a path without a range
        // leaves path null.
        if (IsRfPath(*value.rule))
            if (const auto found = procedure_.paths.find(texts[i]);
                found != procedure_.paths.end() && found->second.rangeMHz)
            {
                path = &found->second;
                pathName = texts[i];
            }
        if (value.id == "Frequency" && value.rule->kind == ParameterRule::Kind::Double)
        {
            frequency = ParseNumber(texts[i]);
            // Set together with frequency, so the pointer is valid wherever a frequency is
            // present, and the fault can be placed at that parameter.
            frequencyValue = &value;
        }
    }
    if (!path || !frequency)
        return;
    const auto [low, high] = *path->rangeMHz;
    // Both ends belong to the range: for a path from 10 to 6000 MHz, 6000 passes and 6000.5 is
    // told.
    if (*frequency >= low && *frequency <= high)
        return;
    source_.FailAt(frequencyValue->line, frequencyValue->column,
                   call.function + ".Frequency " + FormatNumber(*frequency) +
                       " MHz is outside path " + pathName + " (" + path->file.filename().string() +
                       ": " + FormatNumber(low) + " MHz to " + FormatNumber(high) + " MHz)");
}

// An empty RF path is valid for the steps that apply no loss (a harmonics
// order below 2, for one), so it is only pointed out: every step that
// applies the output loss fails on it.
void ValueChecks::WarnOfAnEmptyRfPath(const ParameterRule& rule, const std::string& value,
                                      const YAML::Mark& where, const std::string& function)
{
    if (!IsRfPath(rule) || !value.empty() || procedure_.paths.count(value))
        return;
    source_.Warn(where, function + "." + rule.id +
                            " names no RF path; a step that applies its loss fails");
}

void ValueChecks::NoteSimulator(const PlanValue& value, const std::string& text)
{
    // The flag is only ever set here, so one matching value among all calls is enough.
    if (value.id == "VisaResource" && text.rfind("sim", 0) == 0)
        procedure_.usesSimulator = true;
}

void ValueChecks::CheckIterations(const std::vector<std::size_t>& body, const LoopVariables& vars)
{
    for (const auto index : body)
    {
        // Nested loops multiply the work: 4 iterations around a loop of 3 check the inner body 12
        // times. Once the source tells no more faults, the walk ends early.
        if (source_.Truncated())
            return;
        const auto& node = procedure_.plan.nodes[index];
        // A node without the mark is skipped together with its body, as its values are the same in
        // each iteration.
        if (!node.fromLoop)
            continue;
        switch (node.kind)
        {
        case PlanNode::Kind::Call:
            CheckCallIteration(node, vars);
            break;
        case PlanNode::Kind::GeneratorChange:
            CheckGeneratorIteration(node, vars);
            break;
        case PlanNode::Kind::Repeat:
            // A repeat changes no variables, so one pass over its body covers all its rounds.
            CheckIterations(node.body, vars);
            break;
        case PlanNode::Kind::Loop:
            // Each iteration adds its own values to the variables of the loops around it, so the
            // inner body sees both.
            for (std::size_t i = 0; i < node.iterations; ++i)
                CheckIterations(node.body, IterationVariables(vars, node, i));
            break;
        }
    }
}

void ValueChecks::CheckCallIteration(const PlanNode& node, const LoopVariables& vars)
{
    std::vector<std::string> texts;
    texts.reserve(node.parameters.size());
    bool whole = true;
    for (const auto& value : node.parameters)
    {
        // The planned text goes in first to keep texts in step with the parameters. A value that
        // does not depend on a loop stays as it is; a checked one replaces the entry below.
        texts.push_back(value.text);
        if (!value.fromLoop)
            continue;
        std::string problem;
        // The result goes into a local text and the plan keeps its variables, so the next
        // iteration can substitute them afresh.
        const auto text = Substitute(value.text, vars, problem);
        if (!text)
        {
            source_.FailAt(value.line, value.column, problem);
            whole = false;
            continue;
        }
        try
        {
            const auto checked = CheckValue(*value.rule, *text);
            NoteSimulator(value, checked);
            texts.back() = checked;
        }
        catch (const CatalogueError& e)
        {
            source_.FailAt(value.line, value.column,
                           node.function + "." + value.id + ": " + e.what());
            whole = false;
        }
    }
    // After a fault texts still holds a text with variables in it, so the range is compared only
    // when every value is good.
    if (whole)
        CheckPathRange(node, texts);
}

void ValueChecks::CheckGeneratorIteration(const PlanNode& node, const LoopVariables& vars)
{
    // There is no test for loop values as in CheckCallIteration: SectionReader::ReadGenerator
    // hands on only the values that hold a variable.
    for (const auto& value : node.parameters)
    {
        std::string problem;
        const auto text = Substitute(value.text, vars, problem);
        if (!text)
            source_.FailAt(value.line, value.column, problem);
        else
            try
            {
                // Only the exception matters; the checked text is dropped because it holds for
                // this iteration alone.
                value.rule->Check(*text);
            }
            catch (const CatalogueError& e)
            {
                source_.FailAt(value.line, value.column,
                               "generator setting " + value.id + ": " + e.what());
            }
    }
}

} // namespace Tollmark::Varnock::Runtime
