// Building traces column by column and writing a logged trace as CSV
// (TraceStore.h).

#include "runtime/services/TraceStore.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime
{
namespace
{

std::string CsvCell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

} // namespace

TraceStore::Trace& TraceStore::At(std::uint32_t trace)
{
    const auto found = traces_.find(trace);
    if (found == traces_.end())
        throw TraceError("no trace with id " + std::to_string(trace));
    return found->second;
}

std::uint32_t TraceStore::Create(const std::string& name)
{
    std::lock_guard lock(mutex_);
    const auto id = next_++;
    traces_[id].name = name;
    return id;
}

void TraceStore::Delete(std::uint32_t trace)
{
    std::lock_guard lock(mutex_);
    // Ids are never reused: one handed out and no longer here was released.
    if (trace == 0 || trace >= next_)
        At(trace);
    traces_.erase(trace);
}

void TraceStore::MarkLogged(std::uint32_t trace, const std::string& owner)
{
    std::lock_guard lock(mutex_);
    auto& t = At(trace);
    t.logged = true;
    t.loggedBy = owner;
}

void TraceStore::ReleaseLogged(const std::string& owner)
{
    std::lock_guard lock(mutex_);
    std::erase_if(traces_, [&](const auto& entry)
                  { return entry.second.logged && entry.second.loggedBy == owner; });
}

std::size_t TraceStore::Count()
{
    std::lock_guard lock(mutex_);
    return traces_.size();
}

void TraceStore::SetUnitLine(std::uint32_t trace, const std::string& line)
{
    std::lock_guard lock(mutex_);
    At(trace).unitLine = line;
}

void TraceStore::SetHeaderLine(std::uint32_t trace, const std::string& line)
{
    std::lock_guard lock(mutex_);
    At(trace).headerLine = line;
}

void TraceStore::AddCommentLine(std::uint32_t trace, const std::string& line)
{
    std::lock_guard lock(mutex_);
    At(trace).comments.push_back(line);
}

void TraceStore::AddColumn(std::uint32_t trace, const std::string& values, char separator,
                           const std::string& name, const std::string& unit)
{
    Column column{name, unit, {}};
    std::size_t start = 0;
    while (start < values.size())
    {
        auto end = values.find(separator, start);
        if (end == std::string::npos)
            end = values.size();
        column.values.push_back(values.substr(start, end - start));
        start = end + 1;
    }
    std::lock_guard lock(mutex_);
    At(trace).columns.push_back(std::move(column));
}

std::string TraceStore::Name(std::uint32_t trace)
{
    std::lock_guard lock(mutex_);
    return At(trace).name;
}

std::string TraceStore::Csv(std::uint32_t trace)
{
    std::lock_guard lock(mutex_);
    const auto& t = At(trace);
    std::string out;
    for (const auto& comment : t.comments)
        out += "# " + comment + "\n";
    if (!t.headerLine.empty())
        out += "# header: " + t.headerLine + "\n";
    if (!t.unitLine.empty())
        out += "# units: " + t.unitLine + "\n";
    std::size_t rows = 0;
    for (std::size_t c = 0; c < t.columns.size(); ++c)
    {
        const auto& column = t.columns[c];
        out += c ? "," : "";
        out += CsvCell(column.unit.empty() ? column.name : column.name + " [" + column.unit + "]");
        rows = std::max(rows, column.values.size());
    }
    if (!t.columns.empty())
        out += "\n";
    for (std::size_t r = 0; r < rows; ++r)
    {
        for (std::size_t c = 0; c < t.columns.size(); ++c)
        {
            const auto& values = t.columns[c].values;
            out += c ? "," : "";
            if (r < values.size())
                out += CsvCell(values[r]);
        }
        out += "\n";
    }
    return out;
}

} // namespace Tollmark::Varnock::Runtime
