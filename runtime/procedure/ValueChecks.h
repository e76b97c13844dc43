// The checks a procedure's values pass before anything runs: names and
// labels, block types, each parameter against its rule and the RF paths,
// and the values loop variables give, in every iteration.
#pragma once

#include "runtime/procedure/LoopVariables.h"
#include "runtime/procedure/ProcedureSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class ValueChecks
{
public:
    ValueChecks(Procedure& procedure, ProcedureSource& source);

    // A block's name (`instanceName`) or label; false once its fault is told.
    bool CheckName(const YAML::Node& node, const std::string& what, const std::string& value,
                   bool instanceName);
    // A block type that can name a definition document; false once its fault is told.
    bool CheckTypeName(const YAML::Node& node, const std::string& type);
    // A step's label, taken for `testStepId` when it passes.
    bool CheckLabel(const YAML::Node& node, const std::string& label, std::uint32_t testStepId);

    // Checks a value the way the run will use it; throws CatalogueError.
    std::string CheckValue(const ParameterRule& rule, const std::string& value) const;
    // A call's value known before the run (no loop variable in it), told
    // at `where` when it fails; `value.text` becomes the checked text.
    void CheckPlanned(PlanValue& value, const YAML::Mark& where, const std::string& function);
    // A call that names a path of a frequency table and a frequency (MHz)
    // asks for the loss there: outside the table's rows it would fail.
    void CheckPathRange(const PlanNode& call, const std::vector<std::string>& texts);

    // Values taken from loop variables are checked in every iteration, so a
    // run never meets a value that the check did not see. A repeat changes
    // no variable: its steps are checked once.
    void CheckIterations(const std::vector<std::size_t>& body, const LoopVariables& vars);

private:
    void CheckCallIteration(const PlanNode& node, const LoopVariables& vars);
    void CheckGeneratorIteration(const PlanNode& node, const LoopVariables& vars);
    void WarnOfAnEmptyRfPath(const ParameterRule& rule, const std::string& value,
                             const YAML::Mark& where, const std::string& function);
    void NoteSimulator(const PlanValue& value, const std::string& text);

    Procedure& procedure_;
    ProcedureSource& source_;
};

} // namespace Tollmark::Varnock::Runtime
