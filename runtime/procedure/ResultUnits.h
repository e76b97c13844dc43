// The results a block logs, with their units, from its library's table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// One result a block logs, as its library's result table names it: the
// name (or a pattern: "%i" stands for a whole number, so "Harm. %i" is
// "Harm. 2", "Harm. 3", ...), its kind ("result" or "timing"), its unit
// ("" for a text) and the functions that log it.
struct ResultUnit
{
    std::string name;
    std::string kind;
    std::string unit;
    std::vector<std::string> functions;

    bool Matches(std::string_view result) const;
    bool LoggedBy(std::string_view function) const;
};

// The table of the results a block logs, with their units; the library's
// resource ("UNT", 104) holds it as lines of tab-separated fields
//   NAME <TAB> KIND <TAB> UNIT <TAB> FUNCTION FUNCTION ...
// ('#' starts a comment line). A library without the resource has an
// empty table: its results' units are not known before the run.
class ResultUnits
{
public:
    // Throws CatalogueError naming the line of a malformed entry.
    static ResultUnits Parse(std::string_view text);

    bool Empty() const { return entries_.empty(); }
    const std::vector<ResultUnit>& Entries() const { return entries_; }
    // The first entry that names `result` (exactly or by its pattern), or null.
    const ResultUnit* Find(std::string_view result) const;

private:
    std::vector<ResultUnit> entries_;
};

// Whether `name` is what `pattern` stands for: "%i" (or "%d") matches one
// or more digits with an optional sign, everything else itself.
bool NameMatchesPattern(std::string_view pattern, std::string_view name);

} // namespace Tollmark::Varnock::Runtime
