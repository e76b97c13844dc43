// A procedure's steps: built into the plan's nodes, each call complete and
// checked, loops and repeats kept as the file writes them, and the plan's
// size held to its limits.
#pragma once

#include "runtime/procedure/Overrides.h"
#include "runtime/procedure/SectionReader.h"
#include "runtime/procedure/ValueChecks.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class PlanBuilder
{
public:
    PlanBuilder(Procedure& procedure, ProcedureSource& source, ValueChecks& checks,
                SectionReader& sections, const CatalogueProvider& catalogues,
                const std::vector<Override>& overrides, const PlanLimits& limits);

    // The plan of the document's steps:.
    void Build(const YAML::Node& root);
    // The steps of the whole run, `repeat` passes of the plan.
    void CountSteps(std::uint64_t repeat);
    void CheckOverridesUsed();

    // Past a limit of the plan: nothing more is built or checked.
    bool Stopped() const { return stopped_; }
    std::uint32_t TestStepIds() const { return lastStepId_; }

private:
    // A parameter's value as the file or a --set gives it. Positions are
    // kept as marks: assigning a YAML::Node would overwrite the document
    // node it refers to.
    struct Given
    {
        std::string text;
        YAML::Mark where;
        bool inFile = true; // not a --set, whose value takes no loop variables
    };

    void Charge(const YAML::Node& step, std::uint64_t bytes);
    void LimitSteps(const YAML::Node& step, std::uint64_t steps);
    std::size_t Add(const YAML::Node& step, PlanNode node);
    void SumBody(const YAML::Node& step, PlanNode& node);
    std::vector<std::size_t> BuildSteps(const YAML::Node& steps, int depth);
    std::optional<std::size_t> BuildStep(const YAML::Node& step, int depth);
    std::optional<std::size_t> BuildLoop(const YAML::Node& step, int depth);
    std::optional<std::size_t> BuildRepeat(const YAML::Node& step, int depth);
    std::optional<std::size_t> BuildLabelledCall(const YAML::Node& step);
    std::optional<std::size_t> BuildCall(const YAML::Node& step, const std::string& target,
                                         const YAML::Node& params, const YAML::Node* labelNode);
    const FunctionRule* FindFunction(const YAML::Node& step, const std::string& target,
                                     PlanNode& call);
    std::map<std::string, Given> GivenValues(const YAML::Node& step, const std::string& target,
                                             const PlanNode& call, const FunctionRule& function,
                                             const YAML::Node& params);
    std::optional<PlanValue> PlanParameter(const YAML::Node& step, const ParameterRule& rule,
                                           const std::map<std::string, Given>& given,
                                           PlanNode& call);

    Procedure& procedure_;
    ProcedureSource& source_;
    ValueChecks& checks_;
    SectionReader& sections_;
    const CatalogueProvider& catalogues_;
    Overrides overrides_;
    PlanLimits limits_;
    std::map<std::size_t, std::optional<std::size_t>> built_; // by byte offset of the step
    std::set<std::size_t> building_;
    std::uint32_t lastStepId_ = 0;
    std::uint64_t memoryBytes_ = 0;
    bool stopped_ = false;
};

} // namespace Tollmark::Varnock::Runtime
