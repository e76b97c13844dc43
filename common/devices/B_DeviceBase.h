#pragma once

// The shared base of every instrument a block drives (library varnock_devices).

#include <string>

namespace Tollmark::Varnock::Common
{
class IBlockDefinitionBase;
}

namespace TM_B_Common
{

// An instrument driven by a block: a name and the block that owns it. The
// block's services (VISA, logging, device parameters) are reached through it.
class B_DeviceBase
{
public:
    B_DeviceBase(Tollmark::Varnock::Common::IBlockDefinitionBase* owner, std::string deviceName);
    virtual ~B_DeviceBase();

    B_DeviceBase(const B_DeviceBase&) = delete;
    B_DeviceBase& operator=(const B_DeviceBase&) = delete;

    virtual int Open() = 0;
    virtual int Close() = 0;

    Tollmark::Varnock::Common::IBlockDefinitionBase* GetBlock() const { return block; }
    const std::string& GetName() const { return name; }

private:
    std::string name;
    Tollmark::Varnock::Common::IBlockDefinitionBase* block; // not owned; outlives the device
};

} // namespace TM_B_Common
