#include "tests/support/FakeDeviceParamStore.h"

#include <type_traits>

namespace Tollmark::Varnock::Testing
{

namespace
{

template <class Number> Number AsNumber(const FakeDeviceParamStore::Value& value)
{
    return std::visit(
        [](const auto& held) -> Number
        {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>)
                return Number{};
            else
                return static_cast<Number>(held);
        },
        value);
}

} // namespace

void FakeDeviceParamStore::Set(int conn, const std::string& name, Value value)
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_[{conn, name}].value = std::move(value);
}

std::optional<FakeDeviceParamStore::Entry> FakeDeviceParamStore::Find(int conn,
                                                                      const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find({conn, name});
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

double FakeDeviceParamStore::GetDouble(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    return entry ? AsNumber<double>(entry->value) : 0.0;
}

bool FakeDeviceParamStore::GetBool(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    return entry ? AsNumber<bool>(entry->value) : false;
}

std::string FakeDeviceParamStore::GetText(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    if (!entry)
        return {};
    const auto* text = std::get_if<std::string>(&entry->value);
    return text != nullptr ? *text : std::string();
}

int FakeDeviceParamStore::GetInt(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    return entry ? AsNumber<int>(entry->value) : 0;
}

char FakeDeviceParamStore::GetChar(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    return entry ? AsNumber<char>(entry->value) : '\0';
}

unsigned char FakeDeviceParamStore::GetByte(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    return entry ? AsNumber<unsigned char>(entry->value) : 0;
}

bool FakeDeviceParamStore::IsDirty(int conn, const std::string& name) const
{
    const auto entry = Find(conn, name);
    return entry && entry->dirty;
}

void FakeDeviceParamStore::SetDirty(int conn, const std::string& name, bool dirty)
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_[{conn, name}].dirty = dirty;
}

void FakeDeviceParamStore::SetDirtyAll(int conn)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [key, entry] : entries_)
        if (key.first == conn)
            entry.dirty = true;
}

bool FakeDeviceParamStore::GetForce() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return force_;
}

void FakeDeviceParamStore::SetForce(bool value)
{
    std::lock_guard<std::mutex> guard(lock_);
    force_ = value;
}

std::vector<std::string> FakeDeviceParamStore::Names(int conn) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        if (entry.first.first == conn)
            names.push_back(entry.first.second);
    return names;
}

void FakeDeviceParamStore::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
    force_ = false;
}

} // namespace Tollmark::Varnock::Testing
