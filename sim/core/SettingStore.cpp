// Setting values per scope (a channel or the whole instrument), with the
// default of the entry until a value is set.

#include "sim/core/SettingStore.h"

#include <stdexcept>

namespace Tollmark::Varnock::Sim
{

std::string SettingStore::ScopeOf(const CommandEntry& entry, const std::string& channel) const
{
    if (entry.value.global)
        return {};
    return "#" + (channel.empty() ? current_ : channel);
}

const Value& SettingStore::Get(const CommandEntry& entry, const std::vector<int>& suffixes) const
{
    const auto scope = values_.find(ScopeOf(entry, {}));
    if (scope != values_.end())
    {
        const auto it = scope->second.find(CommandTable::SettingKey(entry, suffixes));
        if (it != scope->second.end())
            return it->second;
    }
    return entry.value.initial;
}

void SettingStore::Set(const CommandEntry& entry, const std::vector<int>& suffixes, Value value)
{
    values_[ScopeOf(entry, {})][CommandTable::SettingKey(entry, suffixes)] = std::move(value);
}

const Value& SettingStore::Get(const CommandTable& table, std::string_view pattern,
                               const std::vector<int>& suffixes, const std::string& channel) const
{
    const CommandEntry* entry = table.Find(pattern);
    if (entry == nullptr)
        throw std::logic_error("no setting " + std::string(pattern));
    const std::vector<int> s =
        suffixes.empty() ? CommandTable::DefaultSuffixes(entry->pattern) : suffixes;
    const auto scope = values_.find(ScopeOf(*entry, channel));
    if (scope != values_.end())
    {
        const auto it = scope->second.find(CommandTable::SettingKey(*entry, s));
        if (it != scope->second.end())
            return it->second;
    }
    return entry->value.initial;
}

double SettingStore::Number(const CommandTable& table, std::string_view pattern,
                            const std::vector<int>& suffixes, const std::string& channel) const
{
    const Value& v = Get(table, pattern, suffixes, channel);
    if (const double* d = std::get_if<double>(&v))
        return *d;
    if (const bool* b = std::get_if<bool>(&v))
        return *b ? 1.0 : 0.0;
    throw std::logic_error("setting " + std::string(pattern) + " is not a number");
}

} // namespace Tollmark::Varnock::Sim
