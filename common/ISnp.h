#pragma once

// The Touchstone readers a block asks the runtime for.

#include "common/Export.h"
#include "common/RuntimeCallSignatures.h"

namespace Tollmark::Varnock::Common
{

// Touchstone readers kept by the runtime.
class VARNOCK_EXPORT ISnp
{
public:
    virtual ~ISnp() = default;

    VARNOCK_SNP_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
