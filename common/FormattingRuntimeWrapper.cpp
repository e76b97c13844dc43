// The printf forms of the console and execution log, formatted once into the
// bounded log text for every runtime wrapper.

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

#define VARNOCK_FORMATTING_BODY(name, printfParameters, formatIndex, firstArg, parameters,         \
                                arguments, ...)                                                    \
    void FormattingRuntimeWrapper::name printfParameters                                           \
    {                                                                                              \
        VARNOCK_FORMATTED(text, format)                                                            \
        name arguments;                                                                            \
    }
VARNOCK_CONSOLE_CALLS(VARNOCK_FORMATTING_BODY)
#undef VARNOCK_FORMATTING_BODY
#undef VARNOCK_FORMATTED

} // namespace Tollmark::Varnock::Common
