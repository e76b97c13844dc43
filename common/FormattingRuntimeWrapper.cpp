#include "common/FormattingRuntimeWrapper.h"

#include "common/TextFormat.h"

#include <cstdarg>
#include <string>

namespace Tollmark::Varnock::Common
{
namespace
{

// The bounded text of a printf format and the arguments after it.
#define VARNOCK_FORMATTED(text, format)                                                            \
    std::string text;                                                                              \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        text = FormatBoundedText(format, args);                                                    \
        va_end(args);                                                                              \
    }

} // namespace

void FormattingRuntimeWrapper::SendLogExecution(const char* format, ...)
{
    VARNOCK_FORMATTED(text, format)
    SendLogExecution(text);
}

void FormattingRuntimeWrapper::SendLogConsole(int level, int colour, const char* format, ...)
{
    VARNOCK_FORMATTED(text, format)
    SendLogConsole(level, colour, text);
}

void FormattingRuntimeWrapper::SendLogConsole(int level, const char* format, ...)
{
    VARNOCK_FORMATTED(text, format)
    SendLogConsole(level, text);
}

void FormattingRuntimeWrapper::SendSyncLogConsole(int level, int colour, const char* format, ...)
{
    VARNOCK_FORMATTED(text, format)
    SendSyncLogConsole(level, colour, text);
}

void FormattingRuntimeWrapper::SendSyncLogConsole(int level, const char* format, ...)
{
    VARNOCK_FORMATTED(text, format)
    SendSyncLogConsole(level, text);
}

#undef VARNOCK_FORMATTED

} // namespace Tollmark::Varnock::Common
