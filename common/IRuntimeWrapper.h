#pragma once
// The interface through which a block reaches the sequencer runtime; its
// operations are expanded from RuntimeCallSignatures.h.

#include "common/Export.h"

#include "common/IDeviceParam.h"
#include "common/ISending.h"
#include "common/ISnp.h"
#include "common/ITimer.h"
#include "common/ITrace.h"
#include "common/IVisaInternal.h"
#include "common/RuntimeCallSignatures.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// The one way from a block to the sequencer runtime. A BlockBase owns exactly
// one object implementing it and deletes it through this destructor.
class VARNOCK_EXPORT IRuntimeWrapper : public virtual ISending,
                                       public virtual ITrace,
                                       public virtual ITimer,
                                       public virtual ISnp,
                                       public virtual IDeviceParam,
                                       public virtual IVisaInternal
{
public:
    ~IRuntimeWrapper() override = default;

    VARNOCK_RUNTIME_STATE_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
