#pragma once
// The printf forms of the console and execution log shared by every runtime
// wrapper, and the macro that declares a wrapper's other operations.

#include "common/Export.h"
#include "common/IRuntimeWrapper.h"

namespace Tollmark::Varnock::Common
{

// The printf forms of the console and execution log, written once for every
// runtime wrapper: each formats into the bounded log text (TextFormat.h) and
// hands it to the text form of the same operation, which the wrapper
// implements. A wrapper that declares the text forms brings these back into
// view with `using FormattingRuntimeWrapper::SendLogConsole;` and the like;
// VARNOCK_RUNTIME_WRAPPER_OVERRIDES declares that and every other operation.
class VARNOCK_EXPORT FormattingRuntimeWrapper : public IRuntimeWrapper
{
public:
#define VARNOCK_CONSOLE_PRINTF_OVERRIDE(name, printfParameters, formatIndex, firstArg, ...)        \
    void name printfParameters override VARNOCK_PRINTF(formatIndex, firstArg);
    VARNOCK_CONSOLE_CALLS(VARNOCK_CONSOLE_PRINTF_OVERRIDE)
#undef VARNOCK_CONSOLE_PRINTF_OVERRIDE
    using IRuntimeWrapper::SendLogConsole;
    using IRuntimeWrapper::SendLogExecution;
    using IRuntimeWrapper::SendSyncLogConsole;
};

} // namespace Tollmark::Varnock::Common

// In the public part of a class derived from FormattingRuntimeWrapper: every
// operation of IRuntimeWrapper but the printf forms, as overrides.
#define VARNOCK_RUNTIME_WRAPPER_OVERRIDES                                                          \
    using FormattingRuntimeWrapper::SendLogConsole;                                                \
    using FormattingRuntimeWrapper::SendLogExecution;                                              \
    using FormattingRuntimeWrapper::SendSyncLogConsole;                                            \
    VARNOCK_RUNTIME_CALLS(VARNOCK_CALL_OVERRIDE, VARNOCK_CONSOLE_TEXT_OVERRIDE)
