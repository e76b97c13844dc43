// The sections of a procedure before its steps: the single values, blocks:,
// generator:, paths:, simulator: and limits:, read into the procedure.
#pragma once

#include "runtime/procedure/ValueChecks.h"

#include <set>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class SectionReader
{
public:
    SectionReader(Procedure& procedure, ProcedureSource& source, ValueChecks& checks,
                  const CatalogueProvider& catalogues);

    // Every section of the document's top map but steps:.
    void Read(const YAML::Node& root);

    // The settings of a generator: section, or of a generator change in the
    // steps (`fromLoop` given): there a value with ${VAR} is checked in
    // every iteration of the loops around it.
    GeneratorSettings ReadGenerator(const YAML::Node& node, std::vector<PlanValue>* fromLoop);

    // An instance whose faults are told already: its calls are not told again.
    bool IsBroken(const std::string& instance) const { return brokenInstances_.count(instance); }

private:
    void ReadBlocks(const YAML::Node& blocks, const YAML::Node& root);
    void ReadBlock(const YAML::Node& node);
    const FunctionRule* GeneratorRule();
    void ReadPaths(const YAML::Node& node);
    void ReadSimulator(const YAML::Node& node);

    Procedure& procedure_;
    ProcedureSource& source_;
    ValueChecks& checks_;
    const CatalogueProvider& catalogues_;
    std::set<std::string> brokenInstances_;
};

} // namespace Tollmark::Varnock::Runtime
