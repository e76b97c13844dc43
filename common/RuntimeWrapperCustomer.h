#pragma once
// The runtime wrapper of a block loaded without a runtime: every operation
// refuses with FunctionNotSupportedException.

#include "common/Export.h"
#include "common/RuntimeWrapperBase.h"

#include <string>
#include <vector>

namespace Tollmark::Varnock::Common
{

// The wrapper for a block loaded where no runtime is present: every operation
// throws FunctionNotSupportedException naming itself and has no side effect.
class VARNOCK_EXPORT RuntimeWrapperCustomer : public RuntimeWrapperBase
{
public:
    explicit RuntimeWrapperCustomer(BlockBase* block);
    ~RuntimeWrapperCustomer() override = default;

    // IRuntimeWrapper (the printf forms are FormattingRuntimeWrapper's)
    VARNOCK_RUNTIME_WRAPPER_OVERRIDES

private:
    [[noreturn]] static void NotSupported(const char* operation);
};

} // namespace Tollmark::Varnock::Common
