// One step of a checked plan as a run meets it: a call or a generator
// change with the loop variables of its iteration substituted.
#pragma once

#include "runtime/procedure/LoopVariables.h"
#include "runtime/procedure/Procedure.h"

namespace Tollmark::Varnock::Runtime
{

PlannedCall MakeCall(const Plan& plan, const PlanNode& node, const CallContext& context,
                     const LoopVariables& vars);

PlannedGeneratorChange MakeGeneratorChange(const Plan& plan, const PlanNode& node,
                                           const LoopVariables& vars);

} // namespace Tollmark::Varnock::Runtime
