// Reading a block's result table and matching result names to it.
#include "runtime/procedure/ResultUnits.h"

#include "runtime/procedure/BlockCatalogue.h"

#include <algorithm>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Parses a library's result table into entries and finds the entry that describes a logged result.
// Parse splits the text into lines and each line into tab-separated fields; Find then tries the
// entries in table order, matching through NameMatchesPattern. A malformed line throws, so a
// caller never gets a partly read table.
std::vector<std::string> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true)
    {
        const auto end = text.find(separator, start);
        // Empty parts are kept, so an empty unit between two tabs still counts as a field, and an
        // empty text gives one empty part.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

bool NameMatchesPattern(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0, n = 0;
    while (p < pattern.size())
    {
        if (pattern[p] == '%' && p + 1 < pattern.size() &&
            (pattern[p + 1] == 'i' || pattern[p + 1] == 'd'))
        {
            // For "Harm. %i" and "Harm. -12" the sign at index 6 is skipped, the digits take n
            // from 7 to 9, and the name ends together with the pattern. A sign without digits does
            // not match.
            if (n < name.size() && (name[n] == '-' || name[n] == '+'))
                ++n;
            const auto digits = n;
            while (n < name.size() && name[n] >= '0' && name[n] <= '9')
                ++n;
            if (n == digits)
                return false;
            p += 2;
            continue;
        }
        if (n >= name.size() || name[n] != pattern[p])
            return false;
        ++p;
        ++n;
    }
    return n == name.size();
}

bool ResultUnit::Matches(std::string_view result) const
{
    return NameMatchesPattern(name, result);
}

bool ResultUnit::LoggedBy(std::string_view function) const
{
    return std::find(functions.begin(), functions.end(), function) != functions.end();
}

ResultUnits ResultUnits::Parse(std::string_view text)
{
    ResultUnits units;
    int number = 0;
    for (auto line : SplitAt(text, '\n'))
    {
        // Blank and comment lines are counted too, so the number in an error is the line's place
        // in the table.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const auto fields = SplitAt(line, '\t');
        if (fields.size() != 4 || fields[0].empty() ||
            (fields[1] != "result" && fields[1] != "timing"))
            throw CatalogueError("result table, line " + std::to_string(number) +
                                 ": expected NAME, result or timing, UNIT and the functions, "
                                 "separated by tabs");
        ResultUnit entry{fields[0], fields[1], fields[2], {}};
        std::istringstream functions(fields[3]);
        // Extraction skips any run of spaces, and an empty fourth field leaves the entry without
        // functions.
        for (std::string function; functions >> function;)
            entry.functions.push_back(function);
        units.entries_.push_back(std::move(entry));
    }
    return units;
}

const ResultUnit* ResultUnits::Find(std::string_view result) const
{
    // Table order decides: a pattern listed before an exact name wins. The pointer refers into
    // entries_ and is valid only while this table lives unchanged.
    for (const auto& entry : entries_)
        if (entry.Matches(result))
            return &entry;
    return nullptr;
}

} // namespace Tollmark::Varnock::Runtime
