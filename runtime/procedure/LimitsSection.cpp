#include "runtime/procedure/LimitsSection.h"

#include "common/document/BlockDocument.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace Varnock::Runtime
{
namespace
{

const char* const kKnownKeys = "result, min, max, unit, block, step, where";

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
            Fail(keyNode, "unknown limit setting \"" + key + "\" (known: " + kKnownKeys + ")");
    }

    void ReadBlock(const YAML::Node& value)
    {
        limit_.block = Scalar(value, "block");
        const bool known =
            std::any_of(blocks_.begin(), blocks_.end(),
                        [&](const BlockInstance& b) { return b.name == limit_.block; });
        if (!known && !limit_.block.empty())
            Fail(value, "limit block: no block instance named \"" + limit_.block + "\"");
    }

    void ReadStep(const YAML::Node& value)
    {
        const auto text = Scalar(value, "step");
        const auto id = ParseNumber(text);
        if (good_ && (!id || *id < 1 || *id != static_cast<unsigned>(*id)))
            Fail(value,
                 "limit step: \"" + text + "\" is not a test-step id (1 for the first call step)");
        else if (id)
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

    // What only the whole entry shows: a name, at least one bound, bounds in order.
    void CheckWhole(const YAML::Node& entry)
    {
        if (limit_.result.empty() && good_)
            Fail(entry, "a limit needs result: (the result name as the block logs it)");
        if (!limit_.min && !limit_.max && good_)
            Fail(entry, "limit for " + limit_.result + " needs min:, max: or both");
        if (limit_.min && limit_.max && *limit_.min > *limit_.max)
            Fail(entry, "limit for " + limit_.result + ": min " + FormatNumber(*limit_.min) +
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

void CheckLimits(const Procedure& procedure, const CatalogueProvider& catalogues,
                 std::vector<std::string>& errors, std::vector<std::string>& warnings)
{
    if (procedure.limits.empty())
        return;
    // result name → the units it is known to come in ("" = not named), by instance.
    std::map<std::string, std::map<std::string, std::set<std::string>>> producible;
    std::set<unsigned> stepIds;
    for (const auto& block : procedure.blocks)
        for (const auto& result : catalogues(block.type).Document().results)
            producible[block.name][result.id].insert(""); // the document names no units
    std::set<std::string> loopVariables;
    for (const auto& node : procedure.plan.nodes)
    {
        if (node.kind == PlanNode::Kind::Loop)
            for (const auto& [variable, values] : node.columns)
                loopVariables.insert(variable);
        if (node.kind != PlanNode::Kind::Call)
            continue;
        stepIds.insert(node.testStepId);
        std::string header, unit;
        bool logs = false;
        // A header from a loop variable is known only per iteration.
        for (const auto& value : node.parameters)
            if (value.fromLoop)
                continue;
            else if (value.id == kLogsResult)
                logs = value.text == "true";
            else if (value.id == kResultHeader)
                header = value.text;
            else if (value.id == kResultUnit)
                unit = value.text;
        if (logs && !header.empty())
            producible[node.instance][header].insert(unit);
    }
    for (const auto& limit : procedure.limits)
    {
        if (limit.step && !stepIds.count(*limit.step))
        {
            errors.push_back(limit.origin + ": limit step: no call step has test-step id " +
                             std::to_string(*limit.step));
            continue;
        }
        const auto unknown = std::find_if(limit.where.begin(), limit.where.end(),
                                          [&](const auto& condition)
                                          { return !loopVariables.count(condition.first); });
        if (unknown != limit.where.end())
        {
            errors.push_back(limit.origin + ": limit where: no loop has a variable \"" +
                             unknown->first + "\"");
            continue;
        }
        bool found = false;
        std::set<std::string> units;
        for (const auto& [instance, results] : producible)
        {
            if (!limit.block.empty() && instance != limit.block)
                continue;
            if (const auto result = results.find(limit.result); result != results.end())
            {
                found = true;
                units.insert(result->second.begin(), result->second.end());
            }
        }
        if (!found)
            warnings.push_back(limit.origin +
                               ": warning: no step of this procedure logs a result \"" +
                               limit.result + "\" (the limit will be inconclusive)");
        else if (!limit.unit.empty() && !units.count("") && !units.count(limit.unit))
            errors.push_back(limit.origin + ": limit for " + limit.result + " is in " + limit.unit +
                             ", the result in " + *units.begin());
    }
}

} // namespace Varnock::Runtime
