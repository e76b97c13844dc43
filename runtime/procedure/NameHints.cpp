// Name lists and "did you mean" suggestions by edit distance.
#include "runtime/procedure/NameHints.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Counts the insertions, deletions and replacements that turn one text into the other, keeping a
// single row of the table. After round i, row[j] is the distance between the first i characters of
// a and the first j of b.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        // Holds the previous round's value for j - 1, which the loop has by then overwritten in
        // the row.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            const auto above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string JoinList(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string Suggest(const std::string& name, const std::vector<std::string>& known)
{
    // Longer names may differ more: 4 characters allow 2 edits, 12 allow 4. A known name that
    // differs only in case has distance 0 and so comes first.
    const auto reach = std::max<std::size_t>(2, name.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> close;
    for (const auto& candidate : known)
        if (candidate == name)
            continue;
        else if (const auto distance = EditDistance(name, candidate); distance <= reach)
            if (std::none_of(close.begin(), close.end(),
                             [&](const auto& c) { return c.second == candidate; }))
                close.emplace_back(distance, candidate);
    // The stable sort leaves equally close names in the order of the known list, so the three that
    // are kept do not vary between runs.
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < close.size() && i < 3; ++i)
        names.push_back(close[i].second);
    return names.empty() ? "" : " (did you mean " + JoinList(names) + "?)";
}

bool IsDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace Tollmark::Varnock::Runtime
