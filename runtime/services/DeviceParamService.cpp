// The blocks' device parameters (DeviceParamService.h).

#include "runtime/services/DeviceParamService.h"

#include <vector>

namespace Tollmark::Varnock::Runtime
{
namespace
{

std::vector<DeviceParamStore::Declaration> Declarations(const BlockCatalogue& catalogue)
{
    std::vector<DeviceParamStore::Declaration> out;
    for (const auto& p : catalogue.DeviceParameters())
        out.push_back({p.id, p.defaultValue.value_or("")});
    return out;
}

} // namespace

DeviceParamService::DeviceParamService(const BlockCatalogue& catalogue)
    : params_(Declarations(catalogue))
{
}

bool DeviceParamService::GetForceCommand(const std::string& block)
{
    return params_.Force(block);
}
void DeviceParamService::SetForceCommand(const std::string& block, bool force)
{
    params_.SetForce(block, force);
}
void DeviceParamService::SetDirtyAllParameters(int conn)
{
    params_.SetDirtyAll(static_cast<std::uint32_t>(conn));
}
void DeviceParamService::SetDeviceParamDouble(int conn, const std::string& name, double value)
{
    params_.SetDouble(static_cast<std::uint32_t>(conn), name, value);
}
void DeviceParamService::SetDeviceParamInt(int conn, const std::string& name, int value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value);
}
void DeviceParamService::SetDeviceParamBool(int conn, const std::string& name, bool value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value ? 1 : 0);
}
void DeviceParamService::SetDeviceParamChar(int conn, const std::string& name, char value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value);
}
void DeviceParamService::SetDeviceParamByte(int conn, const std::string& name, std::uint8_t value)
{
    params_.SetInt(static_cast<std::uint32_t>(conn), name, value);
}
void DeviceParamService::SetDeviceParamCharPtr(int conn, const std::string& name, std::uint64_t,
                                               const std::string& value)
{
    params_.SetText(static_cast<std::uint32_t>(conn), name, value);
}
void DeviceParamService::SetDeviceParamDirtyFlag(int conn, const std::string& name, bool dirty)
{
    params_.SetDirty(static_cast<std::uint32_t>(conn), name, dirty);
}
double DeviceParamService::GetDeviceParamDouble(int conn, const std::string& name)
{
    return params_.GetDouble(static_cast<std::uint32_t>(conn), name);
}
int DeviceParamService::GetDeviceParamInt(int conn, const std::string& name)
{
    return static_cast<int>(params_.GetInt(static_cast<std::uint32_t>(conn), name));
}
bool DeviceParamService::GetDeviceParamBool(int conn, const std::string& name)
{
    return params_.GetDouble(static_cast<std::uint32_t>(conn), name) != 0.0;
}
char DeviceParamService::GetDeviceParamChar(int conn, const std::string& name)
{
    return static_cast<char>(params_.GetInt(static_cast<std::uint32_t>(conn), name));
}
std::uint8_t DeviceParamService::GetDeviceParamByte(int conn, const std::string& name)
{
    return static_cast<std::uint8_t>(params_.GetInt(static_cast<std::uint32_t>(conn), name));
}
std::string DeviceParamService::GetDeviceParamCharPtr(int conn, const std::string& name)
{
    return params_.GetText(static_cast<std::uint32_t>(conn), name);
}
bool DeviceParamService::GetDeviceParamDirtyFlag(int conn, const std::string& name)
{
    return params_.Dirty(static_cast<std::uint32_t>(conn), name);
}
// The flag that comes with a value is the parameter's dirty flag.
Link::Flagged<double> DeviceParamService::GetDeviceParamDouble1(int conn, const std::string& name)
{
    return {GetDeviceParamDouble(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<int> DeviceParamService::GetDeviceParamInt1(int conn, const std::string& name)
{
    return {GetDeviceParamInt(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<bool> DeviceParamService::GetDeviceParamBool1(int conn, const std::string& name)
{
    return {GetDeviceParamBool(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<char> DeviceParamService::GetDeviceParamChar1(int conn, const std::string& name)
{
    return {GetDeviceParamChar(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<std::uint8_t> DeviceParamService::GetDeviceParamByte1(int conn,
                                                                    const std::string& name)
{
    return {GetDeviceParamByte(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}
Link::Flagged<std::string> DeviceParamService::GetDeviceParamCharPtr1(int conn,
                                                                      const std::string& name)
{
    return {GetDeviceParamCharPtr(conn, name), GetDeviceParamDirtyFlag(conn, name)};
}

} // namespace Tollmark::Varnock::Runtime
