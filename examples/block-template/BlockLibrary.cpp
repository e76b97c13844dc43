// What the framework's entry points need of this block library: its block
// class and its provided functions (common/definition/BlockEntryPoints.h).
#include "B_Template.h"

#include "common/definition/BlockEntryPoints.h"

namespace Tollmark::Varnock::Common
{

std::unique_ptr<Internal::IVarnockCallback> NewBlockInstance(const BlockInstanceDllInfo& info)
{
    return std::make_unique<TM_B_Template::B_Template>(info);
}

std::span<const FunctionInfo> ProvidedBlockFunctions()
{
    return TM_B_Template::kProvidedFunctions;
}

} // namespace Tollmark::Varnock::Common
