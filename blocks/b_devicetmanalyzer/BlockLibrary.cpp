// What the framework's entry points need of this block library: its block
// class and its provided functions.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"

#include "common/definition/BlockEntryPoints.h"

namespace Tollmark::Varnock::Common
{

std::unique_ptr<Internal::IVarnockCallback> NewBlockInstance(const BlockInstanceDllInfo& info)
{
    return std::make_unique<TM_B_DeviceTMAnalyzer::B_DeviceTMAnalyzer>(info);
}

std::span<const FunctionInfo> ProvidedBlockFunctions()
{
    return TM_B_DeviceTMAnalyzer::kProvidedFunctions;
}

} // namespace Tollmark::Varnock::Common
