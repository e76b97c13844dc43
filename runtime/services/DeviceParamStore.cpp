// The device parameters per connection and the force flags per block
// (DeviceParamStore.h).

#include "runtime/services/DeviceParamStore.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{

DeviceParamStore::DeviceParamStore(std::vector<Declaration> declarations)
    : declarations_(std::move(declarations))
{
}

DeviceParamStore::Entry& DeviceParamStore::At(std::uint32_t conn, const std::string& name)
{
    if (!seeded_[conn])
    {
        seeded_[conn] = true;
        for (const auto& d : declarations_)
        {
            auto& entry = entries_[{conn, d.name}];
            entry.isText = true;
            entry.text = d.defaultValue;
        }
    }
    return entries_[{conn, name}];
}

double DeviceParamStore::ToNumber(const Entry& entry)
{
    if (!entry.isText)
        return entry.number;
    if (entry.text == "true" || entry.text == "TRUE" || entry.text == "True")
        return 1;
    if (entry.text == "false" || entry.text == "FALSE" || entry.text == "False")
        return 0;
    double value = 0;
    std::from_chars(entry.text.data(), entry.text.data() + entry.text.size(), value);
    return value;
}

std::string DeviceParamStore::ToText(const Entry& entry)
{
    if (entry.isText)
        return entry.text;
    std::ostringstream out;
    out.precision(17);
    out << entry.number;
    return out.str();
}

void DeviceParamStore::SetText(std::uint32_t conn, const std::string& name,
                               const std::string& value)
{
    std::lock_guard lock(mutex_);
    auto& entry = At(conn, name);
    entry.isText = true;
    entry.text = value;
}

void DeviceParamStore::SetDouble(std::uint32_t conn, const std::string& name, double value)
{
    std::lock_guard lock(mutex_);
    auto& entry = At(conn, name);
    entry.isText = false;
    entry.number = value;
}

void DeviceParamStore::SetInt(std::uint32_t conn, const std::string& name, std::int64_t value)
{
    SetDouble(conn, name, static_cast<double>(value));
}

std::string DeviceParamStore::GetText(std::uint32_t conn, const std::string& name)
{
    std::lock_guard lock(mutex_);
    return ToText(At(conn, name));
}

double DeviceParamStore::GetDouble(std::uint32_t conn, const std::string& name)
{
    std::lock_guard lock(mutex_);
    return ToNumber(At(conn, name));
}

std::int64_t DeviceParamStore::GetInt(std::uint32_t conn, const std::string& name)
{
    const double value = GetDouble(conn, name);
    return std::isfinite(value) ? static_cast<std::int64_t>(value) : 0;
}

bool DeviceParamStore::Dirty(std::uint32_t conn, const std::string& name)
{
    std::lock_guard lock(mutex_);
    return At(conn, name).dirty;
}

void DeviceParamStore::SetDirty(std::uint32_t conn, const std::string& name, bool dirty)
{
    std::lock_guard lock(mutex_);
    At(conn, name).dirty = dirty;
}

void DeviceParamStore::SetDirtyAll(std::uint32_t conn)
{
    std::lock_guard lock(mutex_);
    At(conn, {}); // seeds the connection
    entries_.erase({conn, {}});
    for (auto& [key, entry] : entries_)
        if (key.first == conn)
            entry.dirty = true;
}

bool DeviceParamStore::Force(const std::string& block)
{
    std::lock_guard lock(mutex_);
    return force_[block];
}

void DeviceParamStore::SetForce(const std::string& block, bool force)
{
    std::lock_guard lock(mutex_);
    force_[block] = force;
}

} // namespace Tollmark::Varnock::Runtime
