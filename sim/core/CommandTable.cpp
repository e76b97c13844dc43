// Header patterns parsed into nodes, and a typed header matched against them
// (long or short form, optional nodes skipped, suffixes in range); the key a
// setting is stored under.

#include "sim/core/CommandTable.h"

#include "toolkit/text/TextHelpers.h"

#include <cctype>
#include <set>
#include <stdexcept>

namespace Tollmark::Varnock::Sim
{
namespace
{

using Tollmark::Varnock::Toolkit::Text::EqualsNoCase;
using Tollmark::Varnock::Toolkit::Text::Upper;
std::string ShortOf(std::string_view longForm)
{
    std::string out;
    for (char c : longForm)
    {
        if (std::islower(static_cast<unsigned char>(c)))
            break;
        out.push_back(c);
    }
    return out;
}

// Depth-first match of typed mnemonics against pattern nodes, optional nodes skippable.
bool MatchFrom(const std::vector<Mnemonic>& path, std::size_t i,
               const std::vector<PatternNode>& nodes, std::size_t j, std::vector<int>& suffixOfNode,
               bool& suffixError)
{
    if (i == path.size())
    {
        for (std::size_t k = j; k < nodes.size(); ++k)
            if (!nodes[k].optional)
                return false;
        return true;
    }
    if (j == nodes.size())
        return false;
    const PatternNode& node = nodes[j];
    const Mnemonic& m = path[i];
    if (MnemonicMatches(m.name, node.longForm, node.shortForm))
    {
        bool suffixOk = true;
        if (m.suffix >= 0)
            suffixOk = node.hasSuffix && m.suffix >= node.minSuffix && m.suffix <= node.maxSuffix;
        if (!suffixOk)
            suffixError = true;
        else
        {
            suffixOfNode[j] = m.suffix >= 0 ? m.suffix : node.minSuffix;
            if (MatchFrom(path, i + 1, nodes, j + 1, suffixOfNode, suffixError))
                return true;
        }
    }
    if (node.optional)
    {
        suffixOfNode[j] = node.minSuffix;
        return MatchFrom(path, i, nodes, j + 1, suffixOfNode, suffixError);
    }
    return false;
}
} // namespace

bool MnemonicMatches(std::string_view typed, std::string_view longForm, std::string_view shortForm)
{
    return EqualsNoCase(typed, shortForm) || EqualsNoCase(typed, longForm);
}

Choice MakeChoice(std::string_view patternForm)
{
    return Choice{Upper(patternForm), ShortOf(patternForm)};
}

std::vector<Choice> MakeChoices(std::initializer_list<std::string_view> patternForms)
{
    std::vector<Choice> out;
    for (auto p : patternForms)
        out.push_back(MakeChoice(p));
    return out;
}

HeaderPattern HeaderPattern::Parse(std::string_view text)
{
    HeaderPattern pattern;
    pattern.text = std::string(text);
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '*')
    {
        pattern.common = true;
        rest.remove_prefix(1);
    }
    while (!rest.empty())
    {
        if (rest.front() == ':')
            rest.remove_prefix(1);
        PatternNode node;
        std::string_view word;
        if (!rest.empty() && rest.front() == '[')
        {
            const auto close = rest.find(']');
            if (close == std::string_view::npos)
                throw std::invalid_argument("unclosed '[' in " + pattern.text);
            node.optional = true;
            word = rest.substr(1, close - 1);
            if (!word.empty() && word.front() == ':')
                word.remove_prefix(1);
            rest.remove_prefix(close + 1);
        }
        else
        {
            const auto end = rest.find_first_of(":[");
            word = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        }
        const auto angle = word.find('<');
        if (angle != std::string_view::npos)
        {
            const auto dash = word.find('-', angle);
            const auto end = word.find('>', angle);
            if (dash == std::string_view::npos || end == std::string_view::npos || dash > end)
                throw std::invalid_argument("bad suffix range in " + pattern.text);
            node.hasSuffix = true;
            node.minSuffix = std::stoi(std::string(word.substr(angle + 1, dash - angle - 1)));
            node.maxSuffix = std::stoi(std::string(word.substr(dash + 1, end - dash - 1)));
            word = word.substr(0, angle);
        }
        if (word.empty())
            throw std::invalid_argument("empty node in " + pattern.text);
        node.longForm = Upper(word);
        node.shortForm = ShortOf(word);
        if (node.shortForm.empty())
            node.shortForm = node.longForm;
        pattern.nodes.push_back(std::move(node));
    }
    if (pattern.nodes.empty())
        throw std::invalid_argument("empty pattern");
    return pattern;
}

CommandEntry& CommandTable::Add(CommandEntry entry)
{
    if (byPattern_.count(entry.pattern.text) != 0)
        throw std::invalid_argument("duplicate pattern " + entry.pattern.text);
    entries_.push_back(std::make_unique<CommandEntry>(std::move(entry)));
    const CommandEntry* e = entries_.back().get();
    byPattern_.emplace(e->pattern.text, e);
    // Index under every form that may come first: the first node and, while
    // nodes are optional, the ones after it.
    std::set<std::string> keys;
    for (const PatternNode& node : e->pattern.nodes)
    {
        keys.insert(node.longForm);
        keys.insert(node.shortForm);
        if (!node.optional)
            break;
    }
    for (const auto& key : keys)
        byFirstMnemonic_.emplace((e->pattern.common ? "*" : "") + key, e);
    return *entries_.back();
}

CommandEntry& CommandTable::Add(std::string_view pattern, ValueSpec value, Handler onSet,
                                Handler onQuery)
{
    CommandEntry entry;
    entry.pattern = HeaderPattern::Parse(pattern);
    entry.value = std::move(value);
    entry.onSet = std::move(onSet);
    entry.onQuery = std::move(onQuery);
    return Add(std::move(entry));
}

MatchResult CommandTable::Match(const std::vector<Mnemonic>& path, bool common) const
{
    MatchResult result;
    result.error = -113;
    if (path.empty())
        return result;
    const std::string key = std::string(common ? "*" : "") + Upper(path.front().name);
    bool suffixError = false;
    auto [first, last] = byFirstMnemonic_.equal_range(key);
    for (auto it = first; it != last; ++it)
    {
        const CommandEntry* e = it->second;
        std::vector<int> suffixOfNode;
        for (const PatternNode& node : e->pattern.nodes)
            suffixOfNode.push_back(node.minSuffix);
        if (!MatchFrom(path, 0, e->pattern.nodes, 0, suffixOfNode, suffixError))
            continue;
        result.entry = e;
        result.error = 0;
        for (std::size_t k = 0; k < e->pattern.nodes.size(); ++k)
            if (e->pattern.nodes[k].hasSuffix)
                result.suffixes.push_back(suffixOfNode[k]);
        return result;
    }
    if (suffixError)
        result.error = -114;
    return result;
}

const CommandEntry* CommandTable::Find(std::string_view patternText) const
{
    const auto it = byPattern_.find(patternText);
    return it == byPattern_.end() ? nullptr : it->second;
}

std::vector<int> CommandTable::DefaultSuffixes(const HeaderPattern& pattern)
{
    std::vector<int> out;
    for (const auto& node : pattern.nodes)
        if (node.hasSuffix)
            out.push_back(node.minSuffix);
    return out;
}

std::string CommandTable::SettingKey(const CommandEntry& entry, const std::vector<int>& suffixes)
{
    std::string key = entry.pattern.text;
    if (entry.value.sharedSuffixes)
        return key;
    for (int s : suffixes)
    {
        key += '|';
        key += std::to_string(s);
    }
    return key;
}

} // namespace Tollmark::Varnock::Sim
