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
    for (const auto& entry : node)
    {
        if (!entry.IsMap())
        {
            fail(entry.Mark(),
                 "a limit is a map such as { result: Output Loss, min: -4, max: -3 }");
            continue;
        }
        Limit limit;
        limit.origin = origin(entry.Mark());
        bool good = true;
        const auto scalar = [&](const YAML::Node& value, const std::string& key) -> std::string
        {
            if (value.IsScalar())
                return value.Scalar();
            fail(value.Mark(), "limit " + key + ": must be a single value");
            good = false;
            return {};
        };
        const auto number = [&](const YAML::Node& value, const std::string& key)
        {
            const auto text = scalar(value, key);
            const auto parsed = ParseNumber(text);
            if (good && (!parsed || std::isnan(*parsed)))
            {
                fail(value.Mark(), "limit " + key + ": \"" + text + "\" is not a number");
                good = false;
            }
            return parsed;
        };
        for (const auto& item : entry)
        {
            const auto key = item.first.as<std::string>();
            const auto& value = item.second;
            if (key == "result")
                limit.result = scalar(value, key);
            else if (key == "min")
                limit.min = number(value, key);
            else if (key == "max")
                limit.max = number(value, key);
            else if (key == "unit")
                limit.unit = scalar(value, key);
            else if (key == "block")
            {
                limit.block = scalar(value, key);
                const bool known =
                    std::any_of(blocks.begin(), blocks.end(),
                                [&](const BlockInstance& b) { return b.name == limit.block; });
                if (!known && !limit.block.empty())
                {
                    fail(value.Mark(),
                         "limit block: no block instance named \"" + limit.block + "\"");
                    good = false;
                }
            }
            else if (key == "step")
            {
                const auto text = scalar(value, key);
                const auto id = ParseNumber(text);
                if (good && (!id || *id < 1 || *id != static_cast<unsigned>(*id)))
                {
                    fail(value.Mark(), "limit step: \"" + text +
                                           "\" is not a test-step id (1 for the first call step)");
                    good = false;
                }
                else if (id)
                    limit.step = static_cast<unsigned>(*id);
            }
            else if (key == "where")
            {
                if (!value.IsMap())
                {
                    fail(value.Mark(), "limit where: must be a map of loop variables, such as "
                                       "{ Frequency: 1950 }");
                    good = false;
                    continue;
                }
                for (const auto& condition : value)
                    limit.where.emplace_back(condition.first.as<std::string>(),
                                             scalar(condition.second, "where"));
            }
            else
            {
                fail(item.first.Mark(),
                     "unknown limit setting \"" + key + "\" (known: " + kKnownKeys + ")");
                good = false;
            }
        }
        if (limit.result.empty() && good)
        {
            fail(entry.Mark(), "a limit needs result: (the result name as the block logs it)");
            good = false;
        }
        if (!limit.min && !limit.max && good)
        {
            fail(entry.Mark(), "limit for " + limit.result + " needs min:, max: or both");
            good = false;
        }
        if (limit.min && limit.max && *limit.min > *limit.max)
        {
            fail(entry.Mark(), "limit for " + limit.result + ": min " + FormatNumber(*limit.min) +
                                   " is above max " + FormatNumber(*limit.max));
            good = false;
        }
        if (good)
            limits.push_back(std::move(limit));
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
