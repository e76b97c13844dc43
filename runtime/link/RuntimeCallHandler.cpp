#include "runtime/link/RuntimeCallHandler.h"

#include "common/RuntimeCallSignatures.h"

namespace Tollmark::Varnock::Runtime::Link
{

using Tollmark::Varnock::Common::Unused;

CallNotServed::CallNotServed(const std::string& callName)
    : std::runtime_error("Runtime call " + callName + " is not served by this runtime")
{
}

void RuntimeCallHandler::SendLogConsoleColor(const std::string& block, int level, int colour,
                                             const std::string& text)
{
    Unused(colour);
    SendLogConsole(block, level, text);
}

#define VARNOCK_HANDLER_DEFAULT_NotServed(ret, name, parameters, arguments, twin)                  \
    ret RuntimeCallHandler::name parameters                                                        \
    {                                                                                              \
        Unused arguments;                                                                          \
        throw CallNotServed(#name);                                                                \
    }
#define VARNOCK_HANDLER_DEFAULT_Twin(ret, name, parameters, arguments, twin)                       \
    ret RuntimeCallHandler::name parameters                                                        \
    {                                                                                              \
        return twin arguments;                                                                     \
    }
#define VARNOCK_HANDLER_DEFAULT_Ignored(ret, name, parameters, arguments, twin)                    \
    ret RuntimeCallHandler::name parameters                                                        \
    {                                                                                              \
        Unused arguments;                                                                          \
    }
#define VARNOCK_HANDLER_DEFAULT_Own(ret, name, parameters, arguments, twin)
#define VARNOCK_HANDLER_DEFAULT(ret, name, parameters, arguments, fallback, twin)                  \
    VARNOCK_HANDLER_DEFAULT_##fallback(ret, name, parameters, arguments, twin)
VARNOCK_HANDLER_CALLS(VARNOCK_HANDLER_DEFAULT)
#undef VARNOCK_HANDLER_DEFAULT
#undef VARNOCK_HANDLER_DEFAULT_Own
#undef VARNOCK_HANDLER_DEFAULT_Ignored
#undef VARNOCK_HANDLER_DEFAULT_Twin
#undef VARNOCK_HANDLER_DEFAULT_NotServed

} // namespace Tollmark::Varnock::Runtime::Link
