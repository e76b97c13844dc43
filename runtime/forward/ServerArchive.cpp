// Reading a results server's runs back as a station's database is read,
// through the same column tables, on a read-only connection.
#include "runtime/forward/ServerArchive.h"

#include "runtime/forward/ServerSchema.h"
#include "runtime/results/ArchiveColumns.h"
#include "runtime/results/Verdict.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// A server row as FillRow reads its cells.
struct ServerCells
{
    // Only a reference: the cells must not outlive the row, which holds in RowsOf, where they last
    // for one FillRow call.
    const ServerRow& row;
    // NULL reads as an empty string here and as 0 in Int; IsNull is what tells them apart.
    std::string Text(int i) const { return row[static_cast<std::size_t>(i)].value_or(""); }
    std::int64_t Int(int i) const
    {
        const auto& cell = row[static_cast<std::size_t>(i)];
        // The server's cells arrive as text, and std::stoll throws on one that does not begin with
        // a number.
        return cell ? std::stoll(*cell) : 0;
    }
    std::optional<double> Real(int i) const
    {
        const auto& cell = row[static_cast<std::size_t>(i)];
        return cell ? ParseNumber(*cell) : std::nullopt;
    }
    bool IsNull(int i) const { return !row[static_cast<std::size_t>(i)]; }
};

// The column table that builds the SELECT list must be the one passed here, since the cells are
// found by their index alone.
template <typename Row>
std::vector<Row> RowsOf(const std::vector<ServerRow>& rows,
                        const std::vector<ArchiveColumn<Row>>& columns)
{
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        FillRow(out.emplace_back(), columns, ServerCells{row});
    return out;
}

// Turns a stamp into seconds since 1970, so that times with different offsets compare rightly:
// 12:00+02:00 and 10:00+00:00 are the same moment, though their texts differ.
std::optional<double> EpochOf(const std::string& stamp)
{
    return SecondsBetween("1970-01-01T00:00:00+00:00", stamp);
}

} // namespace

// Applies to a run in memory the same conditions that ReadRuns puts into its SQL; a change to one
// belongs in the other as well.
bool RunMatches(const ArchivedRun& run, const YieldFilter& filter)
{
    const std::pair<const std::string*, const std::string*> equal[] = {
        {&filter.procedure, &run.procedure},
        {&filter.dut, &run.dut},
        {&filter.lot, &run.lot},
        {&filter.station, &run.station}};
    for (const auto& [wanted, value] : equal)
        if (!wanted->empty() && *wanted != *value)
            return false;
    const auto started = EpochOf(run.started);
    // The start is included and the end is not: with 10:00 to 11:00, a run started at exactly
    // 10:00 matches and one at 11:00 does not. Adjoining periods thus never count a run twice. A
    // run whose start can't be read fails as soon as either bound is given.
    if (!filter.since.empty() && (!started || *started < *EpochOf(NormalizedStamp(filter.since))))
        return false;
    if (!filter.until.empty() && (!started || *started >= *EpochOf(NormalizedStamp(filter.until))))
        return false;
    return true;
}

ServerArchive::ServerArchive(const std::string& url)
    : server_(url, ServerConnection::Access::ReadOnly)
{
    // Checked before any query, as the SELECTs below rely on the tables and columns of the schema.
    RequireServerSchema(server_);
    // Makes the server write floating-point numbers with enough digits to read back as the same
    // double. It holds for this connection's whole session.
    server_.Execute("SET extra_float_digits = 3");
}

// order goes into the SQL as it stands, so it has to be a fixed piece of SQL with its leading
// space, or empty.
std::vector<ArchivedRun> ServerArchive::ReadRuns(const YieldFilter& filter,
                                                 std::optional<std::int64_t> id, const char* order)
{
    // WHERE true lets each condition begin with AND, whichever of them is the first.
    std::string sql = "SELECT " + SelectList(kRunColumns, true) + " FROM runs WHERE true";
    std::vector<std::optional<std::string>> values;
    const auto add = [&](const std::string& value, const std::string& condition)
    {
        if (value.empty())
            return;
        values.push_back(value);
        // Values travel as parameters and never as SQL text. The number is the count after the
        // push: with only a DUT and a station given, the conditions are dut = $1 and station = $2.
        sql += " AND " + condition + "$" + std::to_string(values.size());
    };
    add(id ? std::to_string(*id) : "", "id = ");
    add(filter.procedure, "procedure = ");
    add(filter.dut, "dut = ");
    add(filter.lot, "lot = ");
    add(filter.station, "station = ");
    // The cast below is appended to the placeholder that add has just written, giving started >=
    // $1::timestamptz, so nothing may be added between the two.
    add(filter.since.empty() ? "" : NormalizedStamp(filter.since), "started >= ");
    if (!filter.since.empty())
        sql += "::timestamptz";
    add(filter.until.empty() ? "" : NormalizedStamp(filter.until), "started < ");
    if (!filter.until.empty())
        sql += "::timestamptz";
    sql += order;
    return RowsOf(server_.Query(sql, values), kRunColumns);
}

std::vector<ArchivedRun> ServerArchive::Runs(const YieldFilter& filter)
{
    // The id settles the order of runs that started at the same time.
    return ReadRuns(filter, std::nullopt, " ORDER BY started, id");
}

std::optional<ArchivedRun> ServerArchive::Run(std::int64_t id)
{
    // The empty filter leaves the id as the only condition.
    auto runs = ReadRuns({}, id, "");
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

std::optional<ArchivedRun> ServerArchive::LastRun(const YieldFilter& filter)
{
    // The reverse of the order in Runs, so among runs with the same start the one with the highest
    // id is taken.
    auto runs = ReadRuns(filter, std::nullopt, " ORDER BY started DESC, id DESC LIMIT 1");
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

// run is the server's id of the run. Steps are stored under the run's UUID, hence the join.
std::vector<ArchivedStep> ServerArchive::Steps(std::int64_t run)
{
    // Built on the first call and kept, since nothing in it depends on the run.
    static const std::string kSql =
        "SELECT " + SelectList(kStepColumns, true) +
        " FROM steps s JOIN runs u ON u.run_uuid = s.run_uuid WHERE u.id = $1 "
        "ORDER BY s.step_index, s.ordinal";
    return RowsOf(server_.Query(kSql, {std::to_string(run)}), kStepColumns);
}

// The LEFT JOIN keeps results with ordinal 0, which have no step to join; a plain join would drop
// them. In the ordering, false sorts before true, so comparing the ordinal with 0 puts them at the
// end.
std::vector<ArchivedResult> ServerArchive::Results(std::int64_t run)
{
    // A result of no step (the run's own) has step ordinal 0: those come last.
    static const std::string kSql =
        "SELECT " + SelectList(kResultColumns, true) +
        " FROM results r JOIN runs u ON u.run_uuid = r.run_uuid LEFT JOIN steps s ON "
        "s.run_uuid = r.run_uuid AND s.ordinal = r.step_ordinal WHERE u.id = $1 "
        "ORDER BY r.step_ordinal = 0, r.step_ordinal, r.position";
    return RowsOf(server_.Query(kSql, {std::to_string(run)}), kResultColumns);
}

// Joined and ordered as in Results: by step, then by the position given when the trace was
// forwarded, with the traces of no step last.
std::vector<ArchivedTrace> ServerArchive::Traces(std::int64_t run)
{
    static const std::string kSql =
        "SELECT " + SelectList(kTraceColumns, true) +
        " FROM traces t JOIN runs u ON u.run_uuid = t.run_uuid LEFT JOIN steps s ON "
        "s.run_uuid = t.run_uuid AND s.ordinal = t.step_ordinal WHERE u.id = $1 "
        "ORDER BY t.step_ordinal = 0, t.step_ordinal, t.position";
    return RowsOf(server_.Query(kSql, {std::to_string(run)}), kTraceColumns);
}

} // namespace Tollmark::Varnock::Runtime
