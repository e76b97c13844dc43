#pragma once

// The shared base of blocks that drive a signal analyzer over VISA (library
// varnock_devices).

#include "common/devices/B_DeviceBase.h"

#include <cstdint>
#include <string>

namespace TM_B_Common
{

// A signal analyzer reached over VISA: its resource, its connection id, the
// preset, and whether the electronic step attenuator is present and wanted.
class B_AnalyzerBase : public B_DeviceBase
{
public:
    B_AnalyzerBase(Tollmark::Varnock::Common::IBlockDefinitionBase* owner, std::string deviceName,
                   std::string visaResource);
    ~B_AnalyzerBase() override;

    // Three values of the analyzer kept for derived devices; nothing in this
    // block writes them, so they read 0.
    virtual std::uint64_t GetValueA();
    virtual double GetValueB();
    virtual double GetValueC();

    // Sends "SYST:PRES;" on connId and waits up to 2 s; a negative VISA status
    // throws BlockException("Analyzer preset error"). After a preset that
    // succeeded every device parameter of connId is dirty (values kept), so
    // that the next setting asked for is sent again.
    virtual void Preset();

    // Hooks for derived analyzers that no block function of this library calls.
    virtual void PrepareAnalyzer() = 0;
    virtual void ReleaseAnalyzer() = 0;

    virtual void PrintIdentity(std::string& identity) = 0;

    // VisaOpen of the resource into connId; answers the VISA status.
    virtual int OpenConnection();

    void SetElecAttAvailable(bool available) { elecAttAvailable = available; }
    void SetElecAttRequested(bool requested) { elecAttRequested = requested; }
    bool GetElecAttAvailable() const { return elecAttAvailable; }
    int GetConnId() const { return connId; }
    const std::string& GetResource() const { return resource; }

    // Whether the electronic attenuator is to be used. A request for an
    // attenuator the analyzer lacks is withdrawn and throws BlockException
    // "Electrical Step Attenuator is not available.".
    bool CheckElecAtt();

protected:
    std::string resource;
    std::uint64_t valueA_ = 0;
    double valueB_ = 0.0;
    double valueC_ = 0.0;
    bool elecAttAvailable = false;
    bool elecAttRequested = false;
    std::int32_t connId = 0;
};

} // namespace TM_B_Common
