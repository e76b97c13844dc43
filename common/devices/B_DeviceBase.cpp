// The shared base of every instrument a block drives.
#include "common/devices/B_DeviceBase.h"

#include <utility>

namespace TM_B_Common
{

B_DeviceBase::B_DeviceBase(Tollmark::Varnock::Common::IBlockDefinitionBase* owner,
                           std::string deviceName)
    : name(std::move(deviceName)), block(owner)
{
}

B_DeviceBase::~B_DeviceBase() = default;

} // namespace TM_B_Common
