#pragma once
// The device parameters that blocks share per connection, with their dirty
// flags, and each block's force-command flag; declared by the block's
// catalogue with their defaults.
#include "runtime/procedure/BlockCatalogue.h"
#include "runtime/services/DeviceParamStore.h"
#include "runtime/services/ServiceMethods.h"

namespace Tollmark::Varnock::Runtime
{

class DeviceParamService
{
public:
    explicit DeviceParamService(const BlockCatalogue& catalogue);

    VARNOCK_DEVICE_PARAM_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    DeviceParamStore params_;
};

} // namespace Tollmark::Varnock::Runtime
