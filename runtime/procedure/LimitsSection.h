// A procedure's limits: section, read and checked.
#pragma once

#include "runtime/procedure/Procedure.h"
#include "runtime/results/Verdict.h"

#include <functional>
#include <string>
#include <vector>

namespace YAML
{
class Node;
struct Mark;
} // namespace YAML

namespace Tollmark::Varnock::Runtime
{

// How the procedure reader takes faults: a message at a place in the file.
using FaultAt = std::function<void(const YAML::Mark& where, const std::string& message)>;

// Reads a procedure's limits: section, a list of
//   { result: NAME, min: N, max: N, unit: U, block: INSTANCE, step: ID, where: { VAR: V } }
// A bad entry (no bound, a bound that is not a number, min above max, an
// unknown block or key) is a fault at its place; `origin` gives the text of
// a place ("file:line:column").
std::vector<Limit> ReadLimitsSection(const YAML::Node& node,
                                     const std::vector<BlockInstance>& blocks, const FaultAt& fail,
                                     const std::function<std::string(const YAML::Mark&)>& origin);

// A fault of a limit at its entry's place; `warning` when it does not stop the run.
using LimitFault =
    std::function<void(int line, int column, const std::string& message, bool warning)>;

// Checks the limits against the planned steps and resolves a `step` given
// as a label. Errors: a `step` that no call has, a `where` variable that no
// loop has, a unit other than the block's result table or a call gives for
// the result, a reply field that none of the functions the limit can apply
// to has. Warnings: a result that no step can log (by the block's result
// table, or its document's result list, and the result headers the calls
// give), and a `step` whose function never logs the result.
void CheckLimits(Procedure& procedure, const CatalogueProvider& catalogues,
                 const LimitFault& report);

} // namespace Tollmark::Varnock::Runtime
