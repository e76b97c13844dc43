#pragma once

#include "common/Export.h"
#include "common/IRuntimeWrapper.h"

namespace Tollmark::Varnock::Common
{

// The printf forms of the console and execution log, written once for every
// runtime wrapper: each formats into the bounded log text (TextFormat.h) and
// hands it to the text form of the same operation, which the wrapper
// implements. A wrapper that declares the text forms brings these back into
// view with `using FormattingRuntimeWrapper::SendLogConsole;` and the like.
class VARNOCK_EXPORT FormattingRuntimeWrapper : public IRuntimeWrapper
{
public:
    void SendLogExecution(const char* format, ...) override VARNOCK_PRINTF(2, 3);
    void SendLogConsole(int level, int colour, const char* format, ...) override
        VARNOCK_PRINTF(4, 5);
    void SendLogConsole(int level, const char* format, ...) override VARNOCK_PRINTF(3, 4);
    void SendSyncLogConsole(int level, int colour, const char* format, ...) override
        VARNOCK_PRINTF(4, 5);
    void SendSyncLogConsole(int level, const char* format, ...) override VARNOCK_PRINTF(3, 4);

    using IRuntimeWrapper::SendLogConsole;
    using IRuntimeWrapper::SendLogExecution;
    using IRuntimeWrapper::SendSyncLogConsole;
};

} // namespace Tollmark::Varnock::Common
