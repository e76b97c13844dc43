// The columns the readers of runs select, once for a station's database and
// a results server alike: each column's SQL, where the server's differs,
// and the field of the archived row it fills. RunArchive and ServerArchive
// build their SELECT lists and read their rows from these tables, so the
// two readers cannot number a column differently.
#pragma once

#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

template <typename Row> struct ArchiveColumn
{
    using Field = std::variant<std::string Row::*, std::int64_t Row::*,
                               std::optional<std::int64_t> Row::*, std::optional<double> Row::*>;
    const char* station;          // the column in the station's SQL
    const char* server = nullptr; // the server's, when it differs
    // A timestamp: the server's TIMESTAMPTZ is read back as the station writes it.
    bool stamp = false;
    Field field;
};

// runs (no alias), steps (alias s), results (alias r, its step s) and
// traces (alias t, its step s).
extern const std::vector<ArchiveColumn<ArchivedRun>> kRunColumns;
extern const std::vector<ArchiveColumn<ArchivedStep>> kStepColumns;
extern const std::vector<ArchiveColumn<ArchivedResult>> kResultColumns;
extern const std::vector<ArchiveColumn<ArchivedTrace>> kTraceColumns;

// "a, b, c" for the station or for the server.
template <typename Row>
std::string SelectList(const std::vector<ArchiveColumn<Row>>& columns, bool server)
{
    std::string list;
    for (const auto& column : columns)
    {
        std::string sql = server && column.server ? column.server : column.station;
        // A TIMESTAMPTZ as the station writes its stamps (in UTC, with the offset).
        if (server && column.stamp)
            sql = "COALESCE(to_char(" + sql +
                  " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"+00:00\"'), '')";
        list += (list.empty() ? "" : ", ") + sql;
    }
    return list;
}

// Fills `row` from a row of cells in the columns' order: `cells` answers
// Text(i), Int(i), Real(i) and IsNull(i) (an SQLite statement, a server row).
template <typename Row, typename Cells>
void FillRow(Row& row, const std::vector<ArchiveColumn<Row>>& columns, const Cells& cells)
{
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    {
        const auto& field = columns[static_cast<std::size_t>(i)].field;
        if (const auto* text = std::get_if<std::string Row::*>(&field))
            row.** text = cells.Text(i);
        else if (const auto* integer = std::get_if<std::int64_t Row::*>(&field))
            row.** integer = cells.Int(i);
        else if (const auto* optional = std::get_if<std::optional<std::int64_t> Row::*>(&field))
            row.** optional = cells.IsNull(i) ? std::nullopt : std::optional(cells.Int(i));
        else
            row.*std::get<std::optional<double> Row::*>(field) = cells.Real(i);
    }
}

} // namespace Tollmark::Varnock::Runtime
