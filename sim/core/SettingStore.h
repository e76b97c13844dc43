#pragma once
// Values of the settings in the header tree, one set per channel (and one for
// settings that belong to the whole instrument), so that a setting is read
// back by its query.

#include "sim/core/CommandTable.h"

#include <map>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Sim
{

class SettingStore
{
public:
    const Value& Get(const CommandEntry& entry, const std::vector<int>& suffixes) const;
    void Set(const CommandEntry& entry, const std::vector<int>& suffixes, Value value);

    // Reads a setting of a named channel (empty: the current one) by pattern text.
    const Value& Get(const CommandTable& table, std::string_view pattern,
                     const std::vector<int>& suffixes = {}, const std::string& channel = {}) const;
    double Number(const CommandTable& table, std::string_view pattern,
                  const std::vector<int>& suffixes = {}, const std::string& channel = {}) const;

    const std::string& CurrentChannel() const { return current_; }
    void SelectChannel(std::string name) { current_ = std::move(name); }
    void ClearChannel(const std::string& name) { values_.erase("#" + name); }
    void ClearAll() { values_.clear(); }

private:
    std::string ScopeOf(const CommandEntry& entry, const std::string& channel) const;

    std::map<std::string, std::map<std::string, Value>> values_;
    std::string current_;
};

} // namespace Tollmark::Varnock::Sim
