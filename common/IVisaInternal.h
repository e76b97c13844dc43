#pragma once
// The runtime's VISA sessions as a runtime wrapper offers them, expanded from
// the VISA rows of RuntimeCallSignatures.h.

#include "common/Export.h"
#include "common/RuntimeCallSignatures.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// The runtime's VISA sessions as a runtime wrapper offers them. Texts come
// back as new NUL-terminated buffers that the caller releases with delete[].
class VARNOCK_EXPORT IVisaInternal
{
public:
    virtual ~IVisaInternal() = default;

    VARNOCK_VISA_CONN_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
