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

namespace Varnock::Runtime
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

// Checks the limits against the planned steps: a `step` that no call has,
// or a `where` variable that no loop has, is an error; a result that no
// step can log (by the block documents' result lists and the result headers
// the calls give) is a warning; a unit that differs from the one a call
// names for its result header is an error. Messages start with the limit's
// origin.
void CheckLimits(const Procedure& procedure, const CatalogueProvider& catalogues,
                 std::vector<std::string>& errors, std::vector<std::string>& warnings);

} // namespace Varnock::Runtime
