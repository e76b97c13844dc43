#pragma once

// The result traces a block saves through the runtime.

#include "common/Export.h"
#include "common/RuntimeCallSignatures.h"

#include <string>
#include <vector>

namespace Tollmark::Varnock::Common
{

// Result traces kept by the runtime. Shared by the block and the runtime wrapper.
class VARNOCK_EXPORT ITrace
{
public:
    virtual ~ITrace() = default;

    VARNOCK_TRACE_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
