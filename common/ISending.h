#pragma once

// What a block sends to the runtime: logs, results, path loss, messages
// and replies.

#include "common/Export.h"
#include "common/RuntimeCallSignatures.h"

#include <string>

// printf-style checking of the variadic log forms (argument 1 is `this`).
#define VARNOCK_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

namespace Tollmark::Varnock::Common
{

// Console and execution log, results, path loss, messages to other blocks and
// replies. A "record" is a message record held by its payload address.
// Shared slot for slot by the block and the runtime wrapper.
class VARNOCK_EXPORT ISending
{
public:
    virtual ~ISending() = default;

#define VARNOCK_CONSOLE_PURE(name, printfParameters, formatIndex, firstArg, parameters, ...)       \
    virtual void name printfParameters VARNOCK_PRINTF(formatIndex, firstArg) = 0;                  \
    virtual void name parameters = 0;
    VARNOCK_CONSOLE_CALLS(VARNOCK_CONSOLE_PURE)
#undef VARNOCK_CONSOLE_PURE
    VARNOCK_SENDING_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
