#pragma once

#include "common/Export.h"

#include "common/IDeviceParam.h"
#include "common/ISending.h"
#include "common/ISnp.h"
#include "common/ITimer.h"
#include "common/ITrace.h"
#include "common/IVisaInternal.h"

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

    virtual std::string GetTestProcedureName() = 0;
    virtual int GetGlobalScpiDebugLevel() = 0;
    virtual void SetGlobalScpiDebugLevel(int level) = 0;
    virtual int GetGlobalLogLevel() = 0;
    virtual void SetBlockLogLevel(int level) = 0;
    virtual std::string GetPath(int kind) = 0;
    virtual std::string GetFirmwareVersion() = 0;
    virtual void SetFirmwareVersion(std::string version) = 0;
    virtual void SequencerAbort(int reason) = 0;
    virtual void WaitAll() = 0;
    virtual void WaitDebug() = 0;
    virtual void WaitDebugOnce() = 0;
    virtual void SetDutFolderName(const std::string& folderName) = 0;
    virtual bool RemoteCopy(const char* first, const char* second, const char* third) = 0;
};

} // namespace Tollmark::Varnock::Common
