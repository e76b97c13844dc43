// The assembly of the run's services (RunServices.h).

#include "runtime/RunServices.h"

namespace Tollmark::Varnock::Runtime
{

RunServices::RunServices(Console& console, ResultsStore& results, const Procedure& procedure,
                         const BlockCatalogue& catalogue, PathLossTable paths)
    : blocks_(procedure), state_(console, results, procedure, blocks_),
      logs_(console, results, blocks_, std::move(paths)), messages_(console, procedure, catalogue),
      traces_(console, results, blocks_), snp_(console), params_(catalogue), visa_(console, blocks_)
{
}

void RunServices::SetCurrentCall(const std::string& block, const CallContext& context)
{
    visa_.StepStarted(block);
    blocks_.SetCurrentCall(block, context);
}

} // namespace Tollmark::Varnock::Runtime
