#pragma once

#include "common/Export.h"

#include "common/IBlockBase.h"
#include "common/IDeviceParam.h"
#include "common/ISending.h"
#include "common/ISnp.h"
#include "common/ITimer.h"
#include "common/ITrace.h"
#include "common/IVisaApi.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// Everything a block offers its own code: the seven service interfaces plus
// the per-call texts, the emulation switch, the standard connection id and
// the runtime's general settings (the last fourteen forward to the wrapper).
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
