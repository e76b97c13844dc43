#pragma once

// The runtime's store of device parameters, as a block sees it.

#include "common/Export.h"
#include "common/RuntimeCallSignatures.h"

#include <cstddef>
#include <string>

namespace Tollmark::Varnock::Common
{

// The runtime's device-parameter store: named values per VISA connection id,
// each with a dirty flag, plus one global force flag.
class VARNOCK_EXPORT IDeviceParam
{
public:
    virtual ~IDeviceParam() = default;

    VARNOCK_DEVICE_PARAM_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
