#pragma once

// What the generated definition class of every block provides to the
// framework and the entry points.

#include "common/Export.h"

#include "common/IBlockBase.h"
#include "common/IDeviceParam.h"
#include "common/ISending.h"
#include "common/ISnp.h"
#include "common/ITimer.h"
#include "common/ITrace.h"
#include "common/IVisaApi.h"
#include "common/RuntimeCallSignatures.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// Everything a block offers its own code: the seven service interfaces plus
// the per-call texts, the emulation switch, the standard connection id and
// the runtime's general settings (IRuntimeWrapper's own operations, which
// BlockBase forwards to the wrapper).
class VARNOCK_EXPORT IBlockDefinitionBase : public virtual IBlockBase,
                                            public virtual ISending,
                                            public virtual ITrace,
                                            public virtual ITimer,
                                            public virtual ISnp,
                                            public virtual IDeviceParam,
                                            public virtual IVisaApi
{
public:
    virtual std::string GetResultTag() = 0;
    virtual std::string GetBlockLabel() = 0;
    virtual std::string GetSpareText() = 0;
    virtual bool GetEmulationMode() = 0;
    virtual void SetEmulationMode(bool emulation) = 0;
    virtual int VisaStdGetConnId() = 0;
    virtual void VisaStdSetConnId(int connId) = 0;
    VARNOCK_RUNTIME_STATE_CALLS(VARNOCK_CALL_PURE)
};

} // namespace Tollmark::Varnock::Common
