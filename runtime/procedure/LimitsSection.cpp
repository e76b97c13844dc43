// Reading a procedure's limits: section and checking it against the plan.
#include "runtime/procedure/LimitsSection.h"

#include "runtime/procedure/BoundedRegex.h"
#include "runtime/procedure/NameHints.h"
#include "toolkit/document/BlockDocument.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace Tollmark::Varnock::Runtime
{
namespace
{

const std::vector<std::string> kKnownKeys = {"result",  "reply", "min",   "max",  "equals",
                                             "matches", "unit",  "block", "step", "where"};

// The parameters of a pass-through call (SCPIWriteTillDone, say) that log
// its answer as a result of a name and unit the call gives.
const char* const kLogsResult = "writeToResults";
const char* const kResultHeader = "resultHeader";
const char* const kResultUnit = "resultUnit";

// Reads one entry of limits:. Every fault goes to fail; an entry with a
// fault is left out, and after the first fault of a value no second one is
// told about it.
class LimitReader
{
public:
    LimitReader(const FaultAt& fail, const std::vector<BlockInstance>& blocks)
        : fail_(fail), blocks_(blocks)
    {
    }

    std::optional<Limit> Read(const YAML::Node& entry, std::string origin)
    {
        limit_ = Limit{};
        limit_.origin = std::move(origin);
        limit_.line = entry.Mark().line + 1;
        limit_.column = entry.Mark().column + 1;
        good_ = true;
        for (const auto& item : entry)
            ReadSetting(item.first, item.second);
        CheckWhole(entry);
        if (!good_)
            return std::nullopt;
        return std::move(limit_);
    }

private:
    void ReadSetting(const YAML::Node& keyNode, const YAML::Node& value)
    {
        const auto key = keyNode.as<std::string>();
        if (key == "result")
            limit_.result = Scalar(value, key);
        else if (key == "reply")
            limit_.reply = Scalar(value, key);
        else if (key == "equals")
            ReadEquals(value);
        else if (key == "matches")
            ReadMatches(value);
        else if (key == "min")
            limit_.min = Number(value, key);
        else if (key == "max")
            limit_.max = Number(value, key);
        else if (key == "unit")
            limit_.unit = Scalar(value, key);
        else if (key == "block")
            ReadBlock(value);
        else if (key == "step")
            ReadStep(value);
        else if (key == "where")
            ReadWhere(value);
        else
            Fail(keyNode, "unknown limit setting \"" + key + "\"" + Suggest(key, kKnownKeys) +
                              " (known: " + JoinList(kKnownKeys) + ")");
    }

    // A plain number is compared as a number; anything else, or a quoted
    // text, as a text.
    void ReadEquals(const YAML::Node& value)
    {
        limit_.equals = Scalar(value, "equals");
        if (value.IsScalar() && value.Tag() != "!")
            if (const auto number = ParseNumber(*limit_.equals); number && !std::isnan(*number))
                limit_.equalsNumber = number;
    }

    void ReadMatches(const YAML::Node& value)
    {
        limit_.matches = Scalar(value, "matches");
        try
        {
            limit_.pattern =
                std::make_shared<const std::regex>(CompileBoundedRegex(limit_.matches));
        }
        catch (const std::regex_error& e)
        {
            Fail(value, "limit matches: \"" + limit_.matches + "\" is not a regular expression (" +
                            e.what() + ")");
        }
    }

    void ReadBlock(const YAML::Node& value)
    {
        limit_.block = Scalar(value, "block");
        const bool known =
            std::any_of(blocks_.begin(), blocks_.end(),
                        [&](const BlockInstance& b) { return b.name == limit_.block; });
        if (!known && !limit_.block.empty())
        {
            std::vector<std::string> names;
            for (const auto& b : blocks_)
                names.push_back(b.name);
            Fail(value, "limit block: no block instance named \"" + limit_.block + "\"" +
                            Suggest(limit_.block, names));
        }
    }

    // A test-step id, or a label that the check after the steps resolves.
    void ReadStep(const YAML::Node& value)
    {
        const auto text = Scalar(value, "step");
        limit_.stepName = text;
        if (!good_ || !IsDigits(text))
            return;
        const auto id = ParseNumber(text);
        if (!id || *id < 1 || *id > 4294967295.0)
            Fail(value,
                 "limit step: \"" + text + "\" is not a test-step id (1 for the first call step)");
        else
            limit_.step = static_cast<unsigned>(*id);
    }

    void ReadWhere(const YAML::Node& value)
    {
        if (!value.IsMap())
        {
            Fail(value, "limit where: must be a map of loop variables, such as "
                        "{ Frequency: 1950 }");
            return;
        }
        for (const auto& condition : value)
            limit_.where.emplace_back(condition.first.as<std::string>(),
                                      Scalar(condition.second, "where"));
    }

    // What only the whole entry shows: a name, at least one bound or
    // expectation of one kind, bounds in order.
    void CheckWhole(const YAML::Node& entry)
    {
        if (!good_)
            return;
        if (limit_.result.empty() && limit_.reply.empty())
            Fail(entry, "a limit needs result: (the result name as the block logs it) or reply: "
                        "(a reply field)");
        else if (!limit_.result.empty() && !limit_.reply.empty())
            Fail(entry, "a limit judges either a result: or a reply: field, not both");
        else if (!limit_.reply.empty() && !limit_.unit.empty())
            Fail(entry, "limit for reply " + limit_.reply +
                            ": a reply field has no unit: to "
                            "compare (leave unit: out)");
        const bool bounded = limit_.min || limit_.max;
        const bool expects = limit_.equals || !limit_.matches.empty();
        if (!good_)
            return;
        if (!bounded && !expects)
            Fail(entry, "limit for " + limit_.Subject() +
                            " needs min:, max: (or both), equals: or matches:");
        else if (bounded && expects)
            Fail(entry, "limit for " + limit_.Subject() +
                            ": equals:/matches: and min:/max: do not go together");
        else if (limit_.equals && !limit_.matches.empty())
            Fail(entry,
                 "limit for " + limit_.Subject() + ": equals: and matches: do not go together");
        if (limit_.min && limit_.max && *limit_.min > *limit_.max)
            Fail(entry, "limit for " + limit_.Subject() + ": min " + FormatNumber(*limit_.min) +
                            " is above max " + FormatNumber(*limit_.max));
    }

    std::string Scalar(const YAML::Node& value, const std::string& key)
    {
        if (value.IsScalar())
            return value.Scalar();
        Fail(value, "limit " + key + ": must be a single value");
        return {};
    }

    std::optional<double> Number(const YAML::Node& value, const std::string& key)
    {
        const auto text = Scalar(value, key);
        const auto parsed = ParseNumber(text);
        if (good_ && (!parsed || std::isnan(*parsed)))
            Fail(value, "limit " + key + ": \"" + text + "\" is not a number");
        return parsed;
    }

    void Fail(const YAML::Node& where, const std::string& message)
    {
        fail_(where.Mark(), message);
        good_ = false;
    }

    const FaultAt& fail_;
    const std::vector<BlockInstance>& blocks_;
    Limit limit_;
    bool good_ = true;
};

} // namespace

std::vector<Limit> ReadLimitsSection(const YAML::Node& node,
                                     const std::vector<BlockInstance>& blocks, const FaultAt& fail,
                                     const std::function<std::string(const YAML::Mark&)>& origin)
{
    std::vector<Limit> limits;
    if (node.IsNull()) // "limits:" with nothing under it
        return limits;
    if (!node.IsSequence())
    {
        fail(node.Mark(), "limits: must be a list of { result: NAME, min: N, max: N }");
        return limits;
    }
    LimitReader reader(fail, blocks);
    for (const auto& entry : node)
    {
        if (!entry.IsMap())
        {
            fail(entry.Mark(),
                 "a limit is a map such as { result: Output Loss, min: -4, max: -3 }");
            continue;
        }
        if (auto limit = reader.Read(entry, origin(entry.Mark())))
            limits.push_back(std::move(*limit));
    }
    return limits;
}

namespace
{

// A call step as the limits see it.
struct CallInfo
{
    std::uint32_t testStepId = 0;
    std::string instance;
    std::string function;
    std::string label;
    bool logs = false; // a pass-through call that logs under `header`
    std::string header;
    std::string unit;
    const BlockCatalogue* catalogue = nullptr;

    std::string Name() const
    {
        return "test step " + std::to_string(testStepId) + (label.empty() ? "" : " " + label) +
               " (" + instance + "." + function + ")";
    }
};

// Where a result can come from: the unit it comes in ("" when not known).
struct Source
{
    const CallInfo* call;
    std::string unit;
    bool unitKnown;
};

std::vector<Source> SourcesOf(const std::string& result, const CallInfo& call)
{
    std::vector<Source> sources;
    const auto& units = call.catalogue->Units();
    if (!units.Empty())
    {
        for (const auto& entry : units.Entries())
            if (entry.Matches(result) && entry.LoggedBy(call.function))
            {
                sources.push_back({&call, entry.unit, true});
                break;
            }
    }
    else
        for (const auto& declared : call.catalogue->Document().results)
            if (declared.id == result)
                sources.push_back({&call, "", false});
    if (call.logs && call.header == result)
        sources.push_back({&call, call.unit, !call.unit.empty()});
    return sources;
}

// Every name a result of these calls can have, for suggestions.
std::vector<std::string> KnownResults(const std::vector<CallInfo>& calls)
{
    std::vector<std::string> names;
    std::set<const BlockCatalogue*> seen;
    for (const auto& call : calls)
    {
        if (call.logs && !call.header.empty())
            names.push_back(call.header);
        if (!seen.insert(call.catalogue).second)
            continue;
        for (const auto& entry : call.catalogue->Units().Entries())
            names.push_back(entry.name);
        for (const auto& declared : call.catalogue->Document().results)
            names.push_back(declared.id);
    }
    return names;
}

class LimitChecker
{
public:
    LimitChecker(Procedure& procedure, const CatalogueProvider& catalogues,
                 const LimitFault& report)
        : procedure_(procedure), report_(report)
    {
        std::map<std::string, const BlockCatalogue*> byInstance;
        for (const auto& block : procedure.blocks)
            byInstance[block.name] = &catalogues(block.type);
        for (const auto& node : procedure.plan.nodes)
        {
            if (node.kind == PlanNode::Kind::Loop)
                for (const auto& [variable, values] : node.columns)
                    loopVariables_.insert(variable);
            if (node.kind != PlanNode::Kind::Call || !byInstance.count(node.instance))
                continue;
            CallInfo call;
            call.testStepId = node.testStepId;
            call.instance = node.instance;
            call.function = node.function;
            call.label = node.label;
            call.catalogue = byInstance[node.instance];
            // A header from a loop variable is known only per iteration.
            for (const auto& value : node.parameters)
                if (value.fromLoop)
                    continue;
                else if (value.id == kLogsResult)
                    call.logs = value.text == "true";
                else if (value.id == kResultHeader)
                    call.header = value.text;
                else if (value.id == kResultUnit)
                    call.unit = value.text;
            calls_.push_back(std::move(call));
        }
        // A node the file reaches twice (an alias) is one call.
        std::sort(calls_.begin(), calls_.end(),
                  [](const CallInfo& a, const CallInfo& b) { return a.testStepId < b.testStepId; });
        calls_.erase(std::unique(calls_.begin(), calls_.end(),
                                 [](const CallInfo& a, const CallInfo& b)
                                 { return a.testStepId == b.testStepId; }),
                     calls_.end());
    }

    void Check(Limit& limit)
    {
        limit_ = &limit;
        if (!ResolveStep(limit) || !CheckWhere(limit))
            return;
        std::vector<const CallInfo*> candidates;
        bool stepHasCall = !limit.step;
        for (const auto& call : calls_)
        {
            if (limit.step && call.testStepId == *limit.step)
                stepHasCall = true;
            if ((limit.block.empty() || call.instance == limit.block) &&
                (!limit.step || call.testStepId == *limit.step))
                candidates.push_back(&call);
        }
        if (!stepHasCall)
            return; // that call has a fault of its own
        if (limit.step && candidates.empty())
        {
            Error("limit step " + limit.stepName + " is a step of another block than " +
                  limit.block);
            return;
        }
        if (!limit.reply.empty())
            CheckReply(limit, candidates);
        else
            CheckResult(limit, candidates);
    }

private:
    void Error(const std::string& message)
    {
        report_(limit_->line, limit_->column, message, false);
    }
    void Warn(const std::string& message) { report_(limit_->line, limit_->column, message, true); }

    bool ResolveStep(Limit& limit)
    {
        if (!limit.stepName.empty() && !limit.step)
        {
            const auto found = procedure_.labels.find(limit.stepName);
            if (found == procedure_.labels.end())
            {
                std::vector<std::string> labels;
                for (const auto& [label, id] : procedure_.labels)
                    labels.push_back(label);
                Error("limit step: no call step has the label \"" + limit.stepName + "\"" +
                      Suggest(limit.stepName, labels));
                return false;
            }
            limit.step = found->second;
        }
        if (limit.step && *limit.step > procedure_.testStepIds)
        {
            Error("limit step: no call step has test-step id " + std::to_string(*limit.step) +
                  " (the file has " + std::to_string(procedure_.testStepIds) + ")");
            return false;
        }
        return true;
    }

    bool CheckWhere(const Limit& limit)
    {
        for (const auto& [variable, value] : limit.where)
            if (!loopVariables_.count(variable))
            {
                Error("limit where: no loop has a variable \"" + variable + "\"" +
                      Suggest(variable, {loopVariables_.begin(), loopVariables_.end()}));
                return false;
            }
        return true;
    }

    void CheckReply(const Limit& limit, const std::vector<const CallInfo*>& candidates)
    {
        std::vector<std::string> fields;
        std::set<std::string> functions;
        for (const auto* call : candidates)
        {
            functions.insert(call->function);
            if (const auto* rule = call->catalogue->Function(call->function))
                for (const auto& reply : rule->replies)
                {
                    if (reply.id == limit.reply)
                        return;
                    fields.push_back(reply.id);
                }
        }
        if (candidates.empty())
        {
            Error("limit for reply " + limit.reply + ": no call step it can apply to");
            return;
        }
        Error("limit reply: none of the functions it applies to (" +
              JoinList({functions.begin(), functions.end()}) + ") has a reply field \"" +
              limit.reply + "\"" + Suggest(limit.reply, fields));
    }

    void CheckResult(const Limit& limit, const std::vector<const CallInfo*>& candidates)
    {
        std::vector<Source> sources;
        for (const auto* call : candidates)
            for (auto& source : SourcesOf(limit.result, *call))
                sources.push_back(std::move(source));
        if (sources.empty())
        {
            WarnNoSource(limit, candidates);
            return;
        }
        if (limit.unit.empty())
            return;
        std::set<std::string> units;
        for (const auto& source : sources)
        {
            if (!source.unitKnown || source.unit == limit.unit)
                return;
            units.insert(source.unit);
        }
        Error("limit for " + limit.result + " is in " + limit.unit + ", the result in " +
              JoinList({units.begin(), units.end()}));
    }

    void WarnNoSource(const Limit& limit, const std::vector<const CallInfo*>& candidates)
    {
        if (limit.step && candidates.size() == 1)
        {
            // Which functions would log it, by the block's result table.
            const auto* call = candidates.front();
            if (const auto* entry = call->catalogue->Units().Find(limit.result))
            {
                Warn(call->Name() + " never logs " + limit.result + " (" +
                     JoinList(entry->functions) +
                     (entry->functions.size() == 1 ? " logs it" : " log it") +
                     "; the limit will be inconclusive)");
                return;
            }
        }
        std::vector<CallInfo> all(calls_.begin(), calls_.end());
        Warn("no step of this procedure logs a result \"" + limit.result + "\"" +
             Suggest(limit.result, KnownResults(all)) + " (the limit will be inconclusive)");
    }

    Procedure& procedure_;
    const LimitFault& report_;
    std::vector<CallInfo> calls_;
    std::set<std::string> loopVariables_;
    Limit* limit_ = nullptr;
};

} // namespace

void CheckLimits(Procedure& procedure, const CatalogueProvider& catalogues,
                 const LimitFault& report)
{
    if (procedure.limits.empty())
        return;
    LimitChecker checker(procedure, catalogues, report);
    for (auto& limit : procedure.limits)
        checker.Check(limit);
}

} // namespace Tollmark::Varnock::Runtime
