#pragma once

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

    // IRuntimeWrapper
    VARNOCK_RUNTIME_STATE_CALLS(VARNOCK_CALL_OVERRIDE)

    // ISending (the printf forms are FormattingRuntimeWrapper's)
    using FormattingRuntimeWrapper::SendLogConsole;
    using FormattingRuntimeWrapper::SendLogExecution;
    using FormattingRuntimeWrapper::SendSyncLogConsole;
    VARNOCK_CONSOLE_CALLS(VARNOCK_CONSOLE_TEXT_OVERRIDE)
    VARNOCK_SENDING_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_TRACE_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_TIMER_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_SNP_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_DEVICE_PARAM_CALLS(VARNOCK_CALL_OVERRIDE)
    VARNOCK_VISA_CONN_CALLS(VARNOCK_CALL_OVERRIDE)

private:
    [[noreturn]] static void NotSupported(const char* operation);
};

} // namespace Tollmark::Varnock::Common
